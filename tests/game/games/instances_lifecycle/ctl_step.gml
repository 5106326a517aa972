global.s += 1;
if (global.s == 1) {
    var c;
    c = instance_create(10, 20, obj_child);
    show_debug_message("created, children " + string(instance_number(obj_child)) + ", at " + string(c.x) + "," + string(c.y) + ", found " + string(instance_find(obj_child, 0) == c));
    with (c) {
        instance_destroy();
        instance_destroy();
    }
    show_debug_message("destroyed, children " + string(instance_number(obj_child)) + ", exists " + string(instance_exists(c)));
}
if (global.s == 2) {
    show_debug_message("step 2, children " + string(instance_number(obj_child)) + ", all " + string(instance_count));
    with (obj_other) instance_change(obj_child, false);
    show_debug_message("changed, children " + string(instance_number(obj_child)) + ", others " + string(instance_number(obj_other)));
}
if (global.s == 3) {
    show_debug_message("step 3, children " + string(instance_number(obj_child)) + ", others " + string(instance_number(obj_other)));
}
if (global.s == 4) {
    game_end();
}
