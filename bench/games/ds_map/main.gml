// ds_map: 250,000 inserts, 500,000 lookups (half of them missing keys),
// 250,000 deletes (10^6 operations).
var t0, t1, m, i, n, s, missing;
t0 = get_timer();
n = 250000;
m = ds_map_create();
for (i = 0; i < n; i += 1) ds_map_add(m, i * 7, i);
s = 0;
missing = 0;
for (i = 0; i < n; i += 1) {
    s += ds_map_find_value(m, i * 7);
    if (ds_map_exists(m, i * 7 + 3)) s = -1; else missing += 1;
}
for (i = 0; i < n; i += 1) ds_map_delete(m, i * 7);
t1 = get_timer();
if (s == n * (n - 1) / 2 && missing == n && ds_map_size(m) == 0) show_debug_message("BENCH ds_map ok " + string(t1 - t0) + " " + string(s));
else show_debug_message("BENCH ds_map FAIL " + string(t1 - t0) + " " + string(s) + " " + string(ds_map_size(m)));
ds_map_destroy(m);
game_end();
