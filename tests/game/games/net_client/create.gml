var i, a, t0, r, u;
for (i = 0; i < parameter_count(); i += 1) {
  if (parameter_string(i) == "-port") port = real(parameter_string(i + 1));
  if (parameter_string(i) == "-bye") bye_port = real(parameter_string(i + 1));
  if (parameter_string(i) == "-closed") closed_port = real(parameter_string(i + 1));
  if (parameter_string(i) == "-udp") udp_port = real(parameter_string(i + 1));
}
steps = 0;
pong = 0;
async_ok = -1;
async_bye = -1;
async_closed = -1;
b = buffer_create(16, 1, 1);
buffer_write(b, 1, 112); buffer_write(b, 1, 105); buffer_write(b, 1, 110); buffer_write(b, 1, 103);

// Blocking: TW:BYE fails at once, a closed port fails, then the handshake.
a = network_create_socket(0);
t0 = get_timer();
r = network_connect(a, "127.0.0.1", bye_port);
show_debug_message("bye connect " + string(r) + ", quick " + string(get_timer() - t0 < 1000000));
show_debug_message("closed port connect " + string(network_connect_raw(network_create_socket(0), "127.0.0.1", closed_port)));
client = network_create_socket(0);
show_debug_message("connect " + string(network_connect(client, "localhost", port)));
show_debug_message("sent " + string(network_send_packet(client, b, 4)));

// A broadcast and a framed datagram to the UDP peer.
u = network_create_socket(1);
show_debug_message("broadcast " + string(network_send_broadcast(u, udp_port, b, 4)));
show_debug_message("datagram " + string(network_send_udp(u, "127.0.0.1", udp_port, b, 4)));

// Asynchronous: each returns 0 now, the result comes as event type 4.
network_set_config(1, 1);
s_ok = network_create_socket(0);
s_bye = network_create_socket(0);
s_closed = network_create_socket(0);
show_debug_message("async " + string(network_connect(s_ok, "127.0.0.1", port)) + " " + string(network_connect(s_bye, "127.0.0.1", bye_port)) + " " + string(network_connect(s_closed, "127.0.0.1", closed_port)));
