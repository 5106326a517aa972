var t, s, n, i, buf;
t = ds_map_find_value(async_load, "type");
if (t == 4) {
  s = ds_map_find_value(async_load, "socket");
  if (s == s_ok) { async_ok = ds_map_find_value(async_load, "succeeded"); network_send_packet(s_ok, b, 4); }
  if (s == s_bye) async_bye = ds_map_find_value(async_load, "succeeded");
  if (s == s_closed) async_closed = ds_map_find_value(async_load, "succeeded");
} else if (t == 3) {
  buf = ds_map_find_value(async_load, "buffer");
  n = ds_map_find_value(async_load, "size");
  s = "";
  for (i = 0; i < n; i += 1) s += chr(buffer_peek(buf, i, 1));
  show_debug_message("data " + s + " on " + string(ds_map_find_value(async_load, "id") == client) + " port " + string(ds_map_find_value(async_load, "port") == port));
  pong += 1;
}
