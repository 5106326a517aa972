var i;
for (i = 0; i < parameter_count(); i += 1) {
  if (parameter_string(i) == "-port") port = real(parameter_string(i + 1));
  if (parameter_string(i) == "-raw") raw_port = real(parameter_string(i + 1));
  if (parameter_string(i) == "-udp") udp_port = real(parameter_string(i + 1));
  if (parameter_string(i) == "-rely") rely_port = real(parameter_string(i + 1));
}
steps = 0;
flood = 0;
biggest = 0;
framed = network_create_server(0, port, 8);
raw = network_create_server_raw(0, raw_port, 8);
udp = network_create_server(1, udp_port, 1);
rely = network_create_socket_ext(1, rely_port);
network_set_config(2, rely);
echo = buffer_create(64, 1, 1);
show_debug_message("ready " + string(framed) + " " + string(raw) + " " + string(udp) + " " + string(rely));
