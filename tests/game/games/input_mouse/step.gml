var at;
at = " at " + string(mouse_x) + "," + string(mouse_y) + " step " + string(global.s);
if (mouse_check_button_pressed(mb_left)) show_debug_message("left pressed" + at);
else if (mouse_check_button(mb_left)) show_debug_message("left held" + at);
if (mouse_check_button_released(mb_left)) show_debug_message("left released" + at);
if (mouse_check_button_pressed(mb_right)) show_debug_message("right pressed" + at + " button " + string(mouse_button));
if (mouse_check_button_released(mb_right)) show_debug_message("right released" + at);
if (mouse_wheel_up()) show_debug_message("wheel up" + at);
if (global.s == 2) show_debug_message("hover" + at);
