// String building and splitting: 100,000 short records built and split at
// their "=", then a list of 10,000 numbers joined with "," and split again.
var t0, t1, i, n, line, p, k, v, sum, matched, csv, rest, parts, total;
t0 = get_timer();
n = 100000;
sum = 0;
matched = 0;
for (i = 0; i < n; i += 1) {
    line = "key" + string(i) + "=" + string(i * 3) + ";";
    p = string_pos("=", line);
    k = string_copy(line, 1, p - 1);
    v = string_copy(line, p + 1, string_length(line) - p - 1);
    sum += real(v);
    if (k == "key" + string(i)) matched += 1;
}
csv = "";
for (i = 0; i < 10000; i += 1) {
    csv += string(i) + ",";
}
rest = csv;
parts = 0;
total = 0;
p = string_pos(",", rest);
while (p > 0) {
    total += real(string_copy(rest, 1, p - 1));
    parts += 1;
    rest = string_delete(rest, 1, p);
    p = string_pos(",", rest);
}
t1 = get_timer();
if (sum == 3 * n * (n - 1) / 2 && matched == n && parts == 10000 && total == 49995000 && string_length(csv) == 48890)
    show_debug_message("BENCH strings ok " + string(t1 - t0) + " " + string(sum));
else show_debug_message("BENCH strings FAIL " + string(t1 - t0) + " " + string(sum) + " " + string(matched) + " " + string(parts) + " " + string(total) + " " + string(string_length(csv)));
game_end();
