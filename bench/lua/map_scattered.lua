-- A table with scattered whole-number keys (i * 7): 200,000 stores, then
-- 200,000 reads.
local n = 200000
local t0 = os.clock()
local m = {}
for i = 0, n - 1 do m[i * 7] = i * 2 end
local s = 0
for i = 0, n - 1 do s = s + m[i * 7] end
local t1 = os.clock()
local size = 0
for _ in pairs(m) do size = size + 1 end
local ok = s == n * (n - 1) and size == n
print(string.format("BENCH map_scattered %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), s))
