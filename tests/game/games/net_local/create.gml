var i, b, r;
port = 0;
for (i = 0; i < parameter_count(); i += 1) if (parameter_string(i) == "-port") port = real(parameter_string(i + 1));
steps = 0;
got = 0;

server = network_create_server(0, port, 1);
client = network_create_socket(0);
show_debug_message("server " + string(server) + " client " + string(client));
r = network_connect(client, "127.0.0.1", port);
show_debug_message("connect " + string(r));

// A server of one client refuses the second at once with TW:BYE.
second = network_create_socket(0);
t0 = get_timer();
r = network_connect(second, "127.0.0.1", port);
show_debug_message("second connect " + string(r) + ", quick " + string(get_timer() - t0 < 1000000));

b = buffer_create(5, 0, 1);
buffer_write(b, 1, 104); buffer_write(b, 1, 101); buffer_write(b, 1, 108); buffer_write(b, 1, 108); buffer_write(b, 1, 111);
show_debug_message("sent " + string(network_send_packet(client, b, 5)));
show_debug_message("beyond the buffer " + string(network_send_packet(client, b, 6)) + " " + string(network_send_packet(client, b, -1)));
show_debug_message("resolve " + network_resolve("localhost") + " [" + network_resolve("no-such-host.invalid") + "]");
