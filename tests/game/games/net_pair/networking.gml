var t, buf, n, s, i, from, reply, size;
t = ds_map_find_value(async_load, "type");
if (t == 1) { show_debug_message(role + ": client connected"); exit; }
if (t == 2) { show_debug_message(role + ": client left, got " + got_tcp + " and " + got_udp); game_end(); exit; }
if (t != 3) exit;
buf = ds_map_find_value(async_load, "buffer");
n = ds_map_find_value(async_load, "size");
from = ds_map_find_value(async_load, "id");
s = "";
for (i = 0; i < n; i += 1) s += chr(buffer_peek(buf, i, 1));
if (from == u) got_udp = s; else got_tcp = s;
if (role == "host") {
  if (from == u) reply = "udp from host"; else reply = "tcp from host";
  buffer_seek(b, 0, 0);
  size = string_length(reply);
  for (i = 1; i <= size; i += 1) buffer_write(b, 1, ord(string_char_at(reply, i)));
  if (from == u) network_send_udp(u, ds_map_find_value(async_load, "ip"), ds_map_find_value(async_load, "port"), b, size);
  else network_send_packet(from, b, size);
} else {
  answers += 1;
  if (answers == 2) {
    show_debug_message("guest: got " + got_tcp + " and " + got_udp);
    network_destroy(client);
    game_end();
  }
}
