-- A list: 250,000 appends, 500,000 reads, 250,000 removals from the end
-- (10^6 operations).
local n = 250000
local t0 = os.clock()
local l = {}
for i = 0, n - 1 do l[#l + 1] = i end
local s = 0
for i = 1, n do s = s + l[i] + l[n + 1 - i] end
for _ = 1, n do table.remove(l) end
local t1 = os.clock()
local ok = s == n * (n - 1) and #l == 0
print(string.format("BENCH ds_list %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), s))
