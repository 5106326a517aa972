-- String building and splitting: 100,000 short records built and split at
-- their "=", then a list of 10,000 numbers joined with "," and split again.
local t0 = os.clock()
local n = 100000
local sum, matched = 0, 0
local i = 0
while i < n do
    local line = "key" .. tostring(i) .. "=" .. tostring(i * 3) .. ";"
    local p = string.find(line, "=", 1, true)
    local k = string.sub(line, 1, p - 1)
    local v = string.sub(line, p + 1, #line - 1)
    sum = sum + tonumber(v)
    if k == "key" .. tostring(i) then matched = matched + 1 end
    i = i + 1
end
local csv = ""
i = 0
while i < 10000 do
    csv = csv .. tostring(i) .. ","
    i = i + 1
end
local rest = csv
local parts, total = 0, 0
local p = string.find(rest, ",", 1, true)
while p do
    total = total + tonumber(string.sub(rest, 1, p - 1))
    parts = parts + 1
    rest = string.sub(rest, p + 1)
    p = string.find(rest, ",", 1, true)
end
local t1 = os.clock()
local ok = sum == 3 * n * (n - 1) / 2 and matched == n and parts == 10000 and total == 49995000 and #csv == 48890
print(string.format("BENCH strings %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), sum))
