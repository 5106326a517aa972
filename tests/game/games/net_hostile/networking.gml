var t, from, buf, n, s, i;
t = ds_map_find_value(async_load, "type");
from = ds_map_find_value(async_load, "id");
if (t == 1 || t == 2) {
  if (from == framed) show_debug_message("event " + string(t) + " framed");
  exit;
}
if (t != 3) exit;
buf = ds_map_find_value(async_load, "buffer");
n = ds_map_find_value(async_load, "size");
if (from != udp && from != rely && ds_map_find_value(async_load, "port") == raw_port) {
  // The flood arrives in pieces of at most 1 MiB.
  flood += n;
  biggest = max(biggest, n);
  if (flood == 8388608) show_debug_message("flood whole, biggest piece " + string(biggest));
  exit;
}
s = "";
for (i = 0; i < n; i += 1) s += chr(buffer_peek(buf, i, 1));
show_debug_message("data " + s);
if (s == "final") {
  buffer_seek(echo, 0, 0);
  for (i = 0; i < n; i += 1) buffer_write(echo, 1, buffer_peek(buf, i, 1));
  network_send_packet(from, echo, n);
}
if (s == "quit") game_end();
