-- A tight arithmetic loop over locals: 10^7 iterations.
local n = 10000000
local t0 = os.clock()
local s = 0
for i = 0, n - 1 do
    s = s + i
end
local t1 = os.clock()
local ok = s == n * (n - 1) / 2
print(string.format("BENCH loop %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), s))
