var t, i, s, b, n;
t = ds_map_find_value(async_load, "type");
if (t == 1 || t == 2) {
  show_debug_message("event " + string(t) + " id " + string(ds_map_find_value(async_load, "id")) + " socket " + string(ds_map_find_value(async_load, "socket")) + " port " + string(ds_map_find_value(async_load, "port") == port) + " ip " + ds_map_find_value(async_load, "ip"));
} else if (t == 3) {
  b = ds_map_find_value(async_load, "buffer");
  n = ds_map_find_value(async_load, "size");
  s = "";
  for (i = 0; i < n; i += 1) s += chr(buffer_peek(b, i, 1));
  show_debug_message("data id " + string(ds_map_find_value(async_load, "id")) + " size " + string(n) + " " + s + " from " + ds_map_find_value(async_load, "ip"));
  got += 1;
} else {
  show_debug_message("event " + string(t));
}
