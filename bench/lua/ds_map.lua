-- A table: 250,000 stores, 500,000 reads (half of them missing keys),
-- 250,000 deletes (10^6 operations).
local n = 250000
local t0 = os.clock()
local m = {}
for i = 0, n - 1 do m[i * 7] = i end
local s, missing = 0, 0
for i = 0, n - 1 do
    s = s + m[i * 7]
    if m[i * 7 + 3] == nil then missing = missing + 1 else s = -1 end
end
for i = 0, n - 1 do m[i * 7] = nil end
local t1 = os.clock()
local ok = s == n * (n - 1) / 2 and missing == n and next(m) == nil
print(string.format("BENCH ds_map %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), s))
