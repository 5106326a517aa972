-- A table with whole-number keys in sequence: 200,000 stores, then 200,000
-- reads.
local n = 200000
local t0 = os.clock()
local m = {}
for i = 1, n do m[i] = i * 2 end
local s = 0
for i = 1, n do s = s + m[i] end
local t1 = os.clock()
local ok = s == n * (n + 1) and #m == n
print(string.format("BENCH map %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), s))
