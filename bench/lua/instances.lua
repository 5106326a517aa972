-- Instance creation (10,000 instances, each with its variable list and its
-- create code run) and a loop over them, 100 times.
local t0 = os.clock()
local count = 0
local function create(inst)
    count = count + 1
    inst.vars.val = count % 7
end
local instances = {}
for k = 0, 9999 do
    local inst = {id = 100001 + k, object = 0, x = (k % 100) * 6, y = math.floor(k / 100) * 4, vars = {}}
    instances[#instances + 1] = inst
    create(inst)
end
local t1 = os.clock()
local total = 0
for _ = 1, 100 do
    for _, inst in ipairs(instances) do total = total + inst.vars.val end
end
local t2 = os.clock()
local expected = 0
for k = 1, 10000 do expected = expected + k % 7 end
expected = expected * 100
local ok = count == 10000 and total == expected
print(string.format("BENCH instances %s %d %.0f create %d with %d", ok and "ok" or "FAIL",
    math.floor((t2 - t0) * 1e6 + 0.5), total, math.floor((t1 - t0) * 1e6 + 0.5), math.floor((t2 - t1) * 1e6 + 0.5)))
