var s;
ds_list_add(global.log, 1);
s = ds_list_size(global.log);
with (obj_a) show_debug_message("with a " + string(s) + " at " + string(x));
if (s == 1) {
    instance_deactivate_object(obj_a);
    show_debug_message("deactivated, number " + string(instance_number(obj_a)) + ", exists " + string(instance_exists(obj_a)));
}
if (s == 2) {
    show_debug_message("step 2, number " + string(instance_number(obj_a)) + ", count " + string(instance_count));
}
if (s == 3) {
    game_save("act.sav");
    instance_activate_region(0, 0, 100, 100, true);
    show_debug_message("activated, number " + string(instance_number(obj_a)) + ", exists " + string(instance_exists(obj_a)));
}
if (s == 4) {
    show_debug_message("step 4, number " + string(instance_number(obj_a)) + ", count " + string(instance_count));
    game_load("act.sav");
}
if (s == 5) {
    show_debug_message("loaded, number " + string(instance_number(obj_a)) + ", count " + string(instance_count));
    instance_activate_all();
}
if (s == 6) {
    show_debug_message("step 6, number " + string(instance_number(obj_a)) + ", count " + string(instance_count));
    game_end();
}
