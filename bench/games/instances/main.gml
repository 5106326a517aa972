// Instance creation (10,000 instances and their Create events) and a
// with-loop over them, 100 times.
var t0, t1, t2, total, expected, pass, k;
global.count = 0;
t0 = get_timer();
for (k = 0; k < 10000; k += 1) instance_create((k mod 100) * 6, (k div 100) * 4, obj_thing);
t1 = get_timer();
total = 0;
for (pass = 0; pass < 100; pass += 1) {
    with (obj_thing) total += val;
}
t2 = get_timer();
expected = 0;
for (k = 1; k <= 10000; k += 1) expected += k mod 7;
expected *= 100;
if (global.count == 10000 && instance_number(obj_thing) == 10000 && total == expected)
    show_debug_message("BENCH instances ok " + string(t2 - t0) + " " + string(total) + " create " + string(t1 - t0) + " with " + string(t2 - t1));
else show_debug_message("BENCH instances FAIL " + string(t2 - t0) + " " + string(total) + " " + string(global.count));
game_end();
