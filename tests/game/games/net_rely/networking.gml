var buf, n, s, i;
if (ds_map_find_value(async_load, "type") != 3) exit;
buf = ds_map_find_value(async_load, "buffer");
n = ds_map_find_value(async_load, "size");
s = "";
for (i = 0; i < n; i += 1) s += chr(buffer_peek(buf, i, 1));
show_debug_message("data " + s);
if (s == "dup") dups += 1;
if (s == "bye") { show_debug_message("dups " + string(dups)); game_end(); }
