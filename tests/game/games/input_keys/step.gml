if (keyboard_check_pressed(ord("A"))) {
    global.pressed += 1;
    show_debug_message("A pressed in step " + string(global.s) + ", last key " + string(keyboard_lastkey));
}
if (keyboard_check(vk_anykey)) show_debug_message("held " + string(global.s) + " key " + string(keyboard_key));
if (keyboard_string != "") show_debug_message("typed [" + keyboard_string + "] last " + keyboard_lastchar);
if (global.s == 8) show_debug_message("steps with A pressed: " + string(global.pressed));
