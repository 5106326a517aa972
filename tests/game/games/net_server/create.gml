var i;
port = 0;
raw_port = 0;
for (i = 0; i < parameter_count(); i += 1) {
  if (parameter_string(i) == "-port") port = real(parameter_string(i + 1));
  if (parameter_string(i) == "-raw") raw_port = real(parameter_string(i + 1));
}
steps = 0;
connects = 0;
framed = network_create_server(0, port, 1);
raw = network_create_server_raw(0, raw_port, 4);
echo = buffer_create(65536, 1, 1);
show_debug_message("servers " + string(framed) + " " + string(raw));
