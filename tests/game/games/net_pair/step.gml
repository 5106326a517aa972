var i, size, text;
steps += 1;
if (steps > 1200) { show_debug_message(role + ": timed out"); game_end(); }
if (role != "guest" || connected || steps mod 10 != 1) exit;
if (network_connect(client, "127.0.0.1", port) != 0) exit;
connected = true;
show_debug_message("guest: connected");
text = "tcp from guest";
size = string_length(text);
buffer_seek(b, 0, 0);
for (i = 1; i <= size; i += 1) buffer_write(b, 1, ord(string_char_at(text, i)));
show_debug_message("guest: sent " + string(network_send_packet(client, b, size)));
text = "udp from guest";
buffer_seek(b, 0, 0);
for (i = 1; i <= size; i += 1) buffer_write(b, 1, ord(string_char_at(text, i)));
show_debug_message("guest: sent " + string(network_send_udp(u, "127.0.0.1", host_udp, b, size)));
