-- A table with whole-number keys: 200,000 adds, then 200,000 finds.
local n = 200000
local t0 = os.clock()
local m, size = {}, 0
local i = 0
while i < n do m[i] = i * 2; size = size + 1; i = i + 1 end
local s = 0
i = 0
while i < n do s = s + m[i]; i = i + 1 end
local t1 = os.clock()
local ok = s == n * (n - 1) and size == n
print(string.format("BENCH map %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), s))
