-- A text built by 400,000 one-character appends (the table.concat idiom).
local n = 400000
local t0 = os.clock()
local parts = {}
for i = 0, n - 1 do
    parts[#parts + 1] = string.char(97 + i % 26)
end
local s = table.concat(parts)
local t1 = os.clock()
local ok = #s == n and string.sub(s, 27, 29) == "abc"
print(string.format("BENCH append400 %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), #s))
