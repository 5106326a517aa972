-- A while loop summing over locals: 10^7 iterations.
local n = 10000000
local t0 = os.clock()
local s = 0
local i = 0
while i < n do
    s = s + i
    i = i + 1
end
local t1 = os.clock()
local ok = s == n * (n - 1) / 2
print(string.format("BENCH while %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), s))
