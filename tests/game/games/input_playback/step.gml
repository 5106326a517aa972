if (mouse_check_button_pressed(mb_left)) global.score += mouse_x;
if (keyboard_check(vk_left)) global.score -= 1;
show_debug_message("trace " + string(global.s) + " score " + string(global.score) + " mouse " + string(mouse_x)
    + "," + string(mouse_y) + " keys [" + keyboard_string + "] left " + string(keyboard_check(vk_left)));
