global.s += 1;
if (global.s == 2) {
    motion_add(0, 2);
    show_debug_message("added " + string(hspeed) + "," + string(vspeed) + " speed " + string(speed) + " direction " + string(direction));
}
if (global.s == 3) {
    move_snap(16, 16);
    show_debug_message("snapped " + string(x) + "," + string(y));
    x = 24;
    move_snap(16, 0);
    show_debug_message("snapped " + string(x) + "," + string(y));
    motion_set(0, 5);
    show_debug_message("set " + string(hspeed) + "," + string(vspeed) + " speed " + string(speed));
}
if (global.s == 4) {
    x = 638;
}
if (global.s == 5) {
    motion_set(180, 4);
    x = 2;
}
if (global.s == 6) {
    game_end();
}
