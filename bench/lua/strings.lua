-- String building and splitting: 100,000 short records built and split at
-- their "=", then a list of 10,000 numbers joined with "," and split again.
local n = 100000
local t0 = os.clock()
local sum, matched = 0, 0
for i = 0, n - 1 do
    local line = "key" .. i .. "=" .. i * 3 .. ";"
    local p = line:find("=", 1, true)
    local k = line:sub(1, p - 1)
    local v = line:sub(p + 1, -2)
    sum = sum + tonumber(v)
    if k == "key" .. i then matched = matched + 1 end
end
local items = {}
for i = 0, 9999 do items[#items + 1] = i .. "," end
local csv = table.concat(items)
local parts, total = 0, 0
for v in csv:gmatch("([^,]*),") do
    total = total + tonumber(v)
    parts = parts + 1
end
local t1 = os.clock()
local ok = sum == 3 * n * (n - 1) / 2 and matched == n and parts == 10000 and total == 49995000 and #csv == 48890
print(string.format("BENCH strings %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), sum))
