var i;
for (i = 0; i < parameter_count(); i += 1) {
  if (parameter_string(i) == "-role") role = parameter_string(i + 1);
  if (parameter_string(i) == "-port") port = real(parameter_string(i + 1));
  if (parameter_string(i) == "-udp") udp_port = real(parameter_string(i + 1));
  if (parameter_string(i) == "-hostudp") host_udp = real(parameter_string(i + 1));
}
steps = 0;
answers = 0;
got_tcp = "";
got_udp = "";
connected = false;
b = buffer_create(64, 1, 1);
u = network_create_socket_ext(1, udp_port);
network_set_config(2, u);
if (role == "host") server = network_create_server(0, port, 4);
else client = network_create_socket(0);

