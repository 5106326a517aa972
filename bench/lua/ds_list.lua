-- A list: 250,000 inserts, 500,000 lookups, 250,000 deletes (10^6
-- operations).
local t0 = os.clock()
local n = 250000
local l = {}
local i = 0
while i < n do l[#l + 1] = i; i = i + 1 end
local s = 0
i = 0
while i < n do
    s = s + l[i + 1]
    s = s + l[n - i]
    i = i + 1
end
local k = 0
i = 0
while i < n do
    table.remove(l, #l)
    k = k + 1
    i = i + 1
end
local t1 = os.clock()
local ok = s == n * (n - 1) and k == n and #l == 0
print(string.format("BENCH ds_list %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), s))
