// ds_list: 250,000 inserts, 500,000 lookups, 250,000 deletes (10^6
// operations).
var t0, t1, l, i, n, s, k;
t0 = get_timer();
n = 250000;
l = ds_list_create();
for (i = 0; i < n; i += 1) ds_list_add(l, i);
s = 0;
for (i = 0; i < n; i += 1) {
    s += ds_list_find_value(l, i);
    s += ds_list_find_value(l, n - 1 - i);
}
k = 0;
for (i = 0; i < n; i += 1) {
    ds_list_delete(l, ds_list_size(l) - 1);
    k += 1;
}
t1 = get_timer();
if (s == n * (n - 1) && k == n && ds_list_size(l) == 0) show_debug_message("BENCH ds_list ok " + string(t1 - t0) + " " + string(s));
else show_debug_message("BENCH ds_list FAIL " + string(t1 - t0) + " " + string(s) + " " + string(ds_list_size(l)));
ds_list_destroy(l);
game_end();
