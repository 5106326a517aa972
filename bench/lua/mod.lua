-- A for loop over locals with whole-number operators: 3,000,000 iterations
-- summing i * 2 mod 7.
local n = 3000000
local t0 = os.clock()
local s = 0
for i = 0, n - 1 do
    s = s + i * 2 % 7
end
local t1 = os.clock()
local ok = s == 8999997
print(string.format("BENCH mod %s %d %.0f", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), s))
