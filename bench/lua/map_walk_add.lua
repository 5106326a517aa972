-- A table of 200,000 keys walked while keys are added: at each key of the
-- filling a new key is added and the key is deleted once left. next cannot
-- walk a table that gains keys, so the walk order is kept as links (nxt,
-- prv) beside the values: a new key goes in after the current one at every
-- other add (the walk visits and deletes it) and before it otherwise (it
-- stays). Then walked again to count what is left.
local n = 200000
local t0 = os.clock()
local m, nxt, prv = {}, {}, {}
local first, last = nil, nil
for i = 0, n - 1 do
    local k = i * 7
    m[k] = i
    if last then
        nxt[last] = k
        prv[k] = last
    else
        first = k
    end
    last = k
end
local visited, added = 0, 0
local k = first
while k ~= nil do
    if k % 7 == 0 then
        local a = (n + added) * 7 + 3
        m[a] = added
        if added % 2 == 1 then
            local q = nxt[k]
            nxt[k], prv[a], nxt[a] = a, k, q
            if q then prv[q] = a else last = a end
        else
            local p = prv[k]
            prv[k], nxt[a], prv[a] = a, k, p
            if p then nxt[p] = a else first = a end
        end
        added = added + 1
    end
    local following = nxt[k]
    local p = prv[k]
    if p then nxt[p] = following else first = following end
    if following then prv[following] = p else last = p end
    m[k], nxt[k], prv[k] = nil, nil, nil
    visited = visited + 1
    k = following
end
local left = 0
k = first
while k ~= nil do
    left = left + 1
    k = nxt[k]
end
local t1 = os.clock()
local size = 0
for _ in pairs(m) do size = size + 1 end
local ok = added == n and visited + left == 2 * n and size == left
print(string.format("BENCH map_walk_add %s %d %d", ok and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), left))
