-- Instance creation (10,000 instances, each with its variable list and its
-- create code run) and a loop over them, 100 times.
local t0 = os.clock()
local count = 0
local function create(inst)
    count = count + 1
    inst.vars.val = count % 7
end
local instances = {}
local k = 1
while k <= 10000 do
    local inst = {id = 100000 + k, object = 0, x = 0, y = 0, vars = {}}
    instances[#instances + 1] = inst
    create(inst)
    k = k + 1
end
local t1 = os.clock()
local total = 0
local pass = 0
while pass < 100 do
    local i = 1
    while i <= #instances do
        total = total + instances[i].vars.val
        i = i + 1
    end
    pass = pass + 1
end
local t2 = os.clock()
local expected = 0
k = 1
while k <= 10000 do expected = expected + k % 7; k = k + 1 end
expected = expected * 100
local ok = count == 10000 and total == expected
print(string.format("BENCH instances %s %d %.0f create %d with %d", ok and "ok" or "FAIL",
    math.floor((t2 - t0) * 1e6 + 0.5), total, math.floor((t1 - t0) * 1e6 + 0.5), math.floor((t2 - t1) * 1e6 + 0.5)))
