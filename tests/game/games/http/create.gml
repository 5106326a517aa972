// Numbers stand for the constants: buffer_fixed 0, buffer_grow 1,
// buffer_string 11.
base = "http://127.0.0.1:" + parameter_string(2);
closed = "http://127.0.0.1:" + parameter_string(3) + "/x";
var a;
a[0] = 1;
show_debug_message("refused " + string(http_get("ftp://x")) + " " + string(http_get("HTTP://x")) + " "
    + string(http_request(base + "/hello", "GET", -1, a)));
answer_buffer = buffer_create(4, 1, 1);
body_buffer = buffer_create(8, 0, 1);
buffer_write(body_buffer, 11, "abc");
headers = ds_map_create();
ds_map_add(headers, "Accept", "text/plain");
ds_map_add(headers, "X-Bad", "a: b");
stage = 0;
req = http_get(base + "/hello");
show_debug_message("started " + string(req));
