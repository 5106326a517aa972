-- Array fill and sum: one dimension (10^6 elements) and two (1000 x 1000).
local t0 = os.clock()
local n = 1000000
local a, b = {}, {}
local i = 0
while i < n do a[i] = i; i = i + 1 end
local s1 = 0
i = 0
while i < n do s1 = s1 + a[i]; i = i + 1 end
i = 0
while i < 1000 do
    local row = {}
    b[i] = row
    local j = 0
    while j < 1000 do row[j] = i + j; j = j + 1 end
    i = i + 1
end
local s2 = 0
i = 0
while i < 1000 do
    local j = 0
    while j < 1000 do s2 = s2 + b[i][j]; j = j + 1 end
    i = i + 1
end
local t1 = os.clock()
local ok = s1 == n * (n - 1) / 2 and s2 == 999000000
print(string.format("BENCH arrays %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), s1 + s2))
