-- A table of 200,000 keys walked with next, every third key deleted once
-- the walk has left it, then walked again to count what is left.
local n = 200000
local t0 = os.clock()
local m = {}
for i = 0, n - 1 do m[i * 7] = i end
local visited, deleted = 0, 0
local k = next(m)
while k ~= nil do
    local following = next(m, k)
    if visited % 3 == 0 then
        m[k] = nil
        deleted = deleted + 1
    end
    visited = visited + 1
    k = following
end
local left = 0
for _ in pairs(m) do left = left + 1 end
local t1 = os.clock()
local ok = visited == n and left == n - deleted
print(string.format("BENCH map_walk %s %d %d", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), left))
