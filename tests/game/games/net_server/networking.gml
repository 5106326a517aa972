var t, from, kind, b, n, s, i;
t = ds_map_find_value(async_load, "type");
from = ds_map_find_value(async_load, "id");
if (t == 1 || t == 2) {
  if (from == framed) kind = "framed"; else kind = "raw";
  show_debug_message("event " + string(t) + " " + kind + " port " + string(ds_map_find_value(async_load, "port") == port || ds_map_find_value(async_load, "port") == raw_port) + " ip " + ds_map_find_value(async_load, "ip"));
  if (t == 1) connects += 1;
  if (t == 2 && from == framed) {
    show_debug_message("connects " + string(connects));
    game_end();
  }
} else if (t == 3) {
  b = ds_map_find_value(async_load, "buffer");
  n = ds_map_find_value(async_load, "size");
  s = "";
  for (i = 0; i < n; i += 1) s += chr(buffer_peek(b, i, 1));
  buffer_copy(b, 0, n, echo, 0);
  if (s == "raw bytes") {
    show_debug_message("raw data " + s + " echoed " + string(network_send_raw(from, echo, n)));
  } else {
    show_debug_message("data " + s + " echoed " + string(network_send_packet(from, echo, n)));
  }
}
