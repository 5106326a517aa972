-- Recursive calls: fib(27), 635,621 calls.
local function fib(n)
    if n < 2 then return n end
    return fib(n - 1) + fib(n - 2)
end
local t0 = os.clock()
local r = fib(27)
local t1 = os.clock()
print(string.format("BENCH fib %s %d %d", r == 196418 and "ok" or "FAIL", math.floor((t1 - t0) * 1e6 + 0.5), r))
