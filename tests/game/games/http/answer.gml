// Prints the answer of the current request, then starts the next one.
var m, st, hs, res, h;
m = async_load;
if (ds_map_find_value(m, "id") != req) {
    show_debug_message("unexpected id " + string(ds_map_find_value(m, "id")));
    exit;
}
st = ds_map_find_value(m, "status");
hs = ds_map_find_value(m, "http_status");
res = ds_map_find_value(m, "result");
h = ds_map_find_value(m, "response_headers");
if (stage == 0) {
    show_debug_message("get " + string(req) + " status " + string(st) + " http " + string(hs) + " result " + res
        + " url " + string(ds_map_find_value(m, "url") == base + "/hello")
        + " headers " + ds_map_find_value(h, "Content-Type") + " " + ds_map_find_value(h, "X-Test"));
    req = http_post_string(base + "/echo", "a=1&b=2");
} else if (stage == 1) {
    show_debug_message("post " + string(req) + " " + res);
    req = http_request(base + "/echo", "PUT", headers, "data");
} else if (stage == 2) {
    show_debug_message("request " + string(req) + " " + res);
    req = http_request(base + "/echo", "POST", -1, body_buffer);
} else if (stage == 3) {
    show_debug_message("buffer body " + string(req) + " " + res);
    req = http_request(base + "/hello", "GET", headers, answer_buffer);
} else if (stage == 4) {
    var pos;
    pos = buffer_tell(answer_buffer);
    buffer_seek(answer_buffer, 0, 0);
    show_debug_message("buffer answer " + string(req) + " status " + string(st) + " result " + string(res)
        + " contentLength " + string(ds_map_find_value(m, "contentLength"))
        + " sizeDownloaded " + string(ds_map_find_value(m, "sizeDownloaded"))
        + " position " + string(pos) + " text " + buffer_read(answer_buffer, 11));
    req = http_get_file(base + "/hello", "dl/hello.txt");
} else if (stage == 5) {
    var f;
    f = file_bin_open("dl/hello.txt", 0);
    show_debug_message("file " + string(req) + " status " + string(st) + " result " + res
        + " size " + string(file_bin_size(f)));
    file_bin_close(f);
    req = http_get(base + "/missing");
} else if (stage == 6) {
    show_debug_message("missing " + string(req) + " status " + string(st) + " http " + string(hs) + " result " + res);
    req = http_get(closed);
} else if (stage == 7) {
    show_debug_message("closed " + string(req) + " status " + string(st) + " http " + string(hs) + " result [" + res + "]");
    req = http_get(base + "/short");
} else if (stage == 8) {
    show_debug_message("short " + string(req) + " status " + string(st) + " http " + string(hs) + " result [" + res + "]");
    req = http_get(base + "/redirect");
} else if (stage == 9) {
    show_debug_message("redirect " + string(req) + " status " + string(st) + " http " + string(hs) + " result " + res
        + " url " + string(ds_map_find_value(m, "url") == base + "/hello"));
    game_end();
}
stage += 1;
