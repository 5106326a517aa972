-- A map: 250,000 inserts, 500,000 lookups (half of them missing keys),
-- 250,000 deletes (10^6 operations).
local t0 = os.clock()
local n = 250000
local m, size = {}, 0
local i = 0
while i < n do m[i * 7] = i; size = size + 1; i = i + 1 end
local s, missing = 0, 0
i = 0
while i < n do
    s = s + m[i * 7]
    if m[i * 7 + 3] ~= nil then s = -1 else missing = missing + 1 end
    i = i + 1
end
i = 0
while i < n do m[i * 7] = nil; size = size - 1; i = i + 1 end
local t1 = os.clock()
local ok = s == n * (n - 1) / 2 and missing == n and size == 0 and next(m) == nil
print(string.format("BENCH ds_map %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), s))
