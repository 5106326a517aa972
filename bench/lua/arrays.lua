-- Array fill and sum: one dimension (10^6 elements) and two (1000 x 1000).
local n = 1000000
local t0 = os.clock()
local a = {}
for i = 1, n do a[i] = i end
local s1 = 0
for i = 1, n do s1 = s1 + a[i] end
local b = {}
for i = 1, 1000 do
    local row = {}
    for j = 1, 1000 do row[j] = i + j end
    b[i] = row
end
local s2 = 0
for i = 1, 1000 do
    local row = b[i]
    for j = 1, 1000 do s2 = s2 + row[j] end
end
local t1 = os.clock()
local ok = s1 == n * (n + 1) / 2 and s2 == 1001000000
print(string.format("BENCH arrays %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), s1 + s2))
