var i, b;
for (i = 0; i < parameter_count(); i += 1) {
  if (parameter_string(i) == "-port") port = real(parameter_string(i + 1));
  if (parameter_string(i) == "-peer") peer = real(parameter_string(i + 1));
}
steps = 0;
dups = 0;
u = network_create_socket_ext(1, port);
network_set_config(2, u);
b = buffer_create(2, 0, 1);
buffer_write(b, 1, 114); buffer_write(b, 1, 49);
show_debug_message("sent " + string(network_send_udp(u, "127.0.0.1", peer, b, 2)));
