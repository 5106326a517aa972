show_debug_message("end " + string(global.s) + " at " + string(x) + "," + string(y));
if (global.s >= 4) {
    move_wrap(true, false, 0);
    show_debug_message("wrapped " + string(x) + "," + string(y));
}
