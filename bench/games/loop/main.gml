// A tight arithmetic loop over locals: 10^7 iterations.
var n, i, s, t0, t1;
n = 10000000;
t0 = get_timer();
s = 0;
for (i = 0; i < n; i += 1) {
    s += i;
}
t1 = get_timer();
if (s == n * (n - 1) / 2) show_debug_message("BENCH loop ok " + string(t1 - t0) + " " + string(s));
else show_debug_message("BENCH loop FAIL " + string(t1 - t0) + " " + string(s));
game_end();
