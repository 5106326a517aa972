// Text file: strings, reals and CR LF line ends, byte for byte.
var f, b, s, i, n;
f = file_text_open_write("out.txt");
file_text_write_string(f, "ab");
file_text_write_real(f, 1.5);
file_text_writeln(f);
file_text_write_real(f, -3);
file_text_close(f);
b = buffer_load("out.txt");
s = "";
for (i = 0; i < buffer_get_size(b); i += 1) s += string(buffer_peek(b, i, 1)) + " ";
buffer_delete(b);
show_debug_message("text bytes: " + s);
f = file_text_open_read("out.txt");
show_debug_message("read back: " + file_text_read_string(f) + "|" + string(file_text_eoln(f)));
file_text_close(f);

// Binary file read back byte by byte.
f = file_bin_open("bin.dat", 1);
file_bin_write_byte(f, 1);
file_bin_write_byte(f, 200);
file_bin_write_byte(f, 255);
file_bin_close(f);
f = file_bin_open("bin.dat", 0);
n = file_bin_size(f);
s = "";
for (i = 0; i < n; i += 1) s += string(file_bin_read_byte(f)) + " ";
file_bin_close(f);
show_debug_message("bin " + string(n) + ": " + s);

// INI: keys newest first, values quoted.
ini_open("conf.ini");
ini_write_string("main", "name", "tarn");
ini_write_real("main", "level", 3);
ini_write_string("extra", "k", "v");
show_debug_message("level " + string(ini_read_real("main", "level", 0)) + " missing " + ini_read_string("main", "nope", "dflt"));
s = ini_close();
show_debug_message("ini text:");
show_debug_message(s);
ini_open("conf.ini");
show_debug_message("reopened name " + ini_read_string("main", "name", "?") + ", section extra " + string(ini_section_exists("extra")));
ini_close();

// The file search over the save area.
file_text_close(file_text_open_write("list/one.txt"));
file_text_close(file_text_open_write("list/two.txt"));
file_text_close(file_text_open_write("list/skip.dat"));
n = 0;
s = file_find_first("list/*.txt", 0);
while (s != "") { n += 1; show_debug_message("found " + s); s = file_find_next(); }
file_find_close();
show_debug_message("found " + string(n) + " text files");

// Archives from the bundle.
show_debug_message("unzipped " + string(zip_unzip("data.zip", "unz/")));
f = file_text_open_read("unz/sub/b.txt");
show_debug_message("b.txt: " + file_text_read_string(f));
file_text_close(f);
show_debug_message("evil unzipped " + string(zip_unzip("evil.zip", "ev/")) + ", ok " + string(file_exists("ev/ok.txt")) + ", escaped " + string(file_exists("x")));
game_end();
