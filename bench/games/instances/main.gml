// Instance creation (the room's 10,000 instances and their Create events,
// timed from the room change) and a with-loop over them, 100 times.
var t1, t2, total, expected, pass, k;
t1 = get_timer();
total = 0;
for (pass = 0; pass < 100; pass += 1) {
    with (obj_thing) total += val;
}
t2 = get_timer();
expected = 0;
for (k = 1; k <= 10000; k += 1) expected += k mod 7;
expected *= 100;
if (global.count == 10000 && total == expected)
    show_debug_message("BENCH instances ok " + string(t2 - global.t0) + " " + string(total) + " create " + string(t1 - global.t0) + " with " + string(t2 - t1));
else show_debug_message("BENCH instances FAIL " + string(t2 - global.t0) + " " + string(total) + " " + string(global.count));
game_end();
