// Recursive script calls: fib(27), 635,621 calls.
var t0, t1, r;
t0 = get_timer();
r = scr_fib(27);
t1 = get_timer();
if (r == 196418) show_debug_message("BENCH fib ok " + string(t1 - t0) + " " + string(r));
else show_debug_message("BENCH fib FAIL " + string(t1 - t0) + " " + string(r));
game_end();
