var n, h, last;
steps += 1;
if (got == 0 && steps < 120) exit;
// A destroyed handle is the next one made; the 65th socket is reported,
// which ends the game (status 2).
n = 0;
h = network_create_socket(1);
while (h >= 0) { n += 1; last = h; h = network_create_socket(1); }
network_destroy(last);
h = network_create_socket(1);
show_debug_message("made " + string(n) + " more, then reused " + string(h == last));
network_create_socket(1);
