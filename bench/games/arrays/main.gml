// Array fill and sum: one dimension (10^6 elements) and two (1000 x 1000).
var t0, t1, a, b, i, j, n, s1, s2;
t0 = get_timer();
n = 1000000;
for (i = 0; i < n; i += 1) a[i] = i;
s1 = 0;
for (i = 0; i < n; i += 1) s1 += a[i];
for (i = 0; i < 1000; i += 1) {
    for (j = 0; j < 1000; j += 1) b[i, j] = i + j;
}
s2 = 0;
for (i = 0; i < 1000; i += 1) {
    for (j = 0; j < 1000; j += 1) s2 += b[i, j];
}
t1 = get_timer();
if (s1 == n * (n - 1) / 2 && s2 == 999000000) show_debug_message("BENCH arrays ok " + string(t1 - t0) + " " + string(s1 + s2));
else show_debug_message("BENCH arrays FAIL " + string(t1 - t0) + " " + string(s1) + " " + string(s2));
game_end();
