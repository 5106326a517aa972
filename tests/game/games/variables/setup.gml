// Variables by name: globals, and an instance's own and built-in ones.
score = 5;
variable_global_set("level", 3);
variable_global_array_set("names", 1, "second");
variable_global_array2_set("grid", 2, 3, 23);
show_debug_message("global level " + string(global.level) + " " + string(variable_global_get("level")));
show_debug_message("global names[1] " + variable_global_array_get("names", 1));
show_debug_message("global grid[2,3] " + string(variable_global_array2_get("grid", 2, 3)) + " " + string(global.grid[2, 3]));
show_debug_message("global exists " + string(variable_global_exists("level")));
variable_local_set("hp", 7);
variable_local_set("y", 40);
variable_local_array_set("bag", 2, "key");
show_debug_message("local hp " + string(hp) + " y " + string(y) + " bag[2] " + variable_local_array_get("bag", 2));
show_debug_message("local x " + string(variable_local_get("x")) + " exists " + string(variable_local_exists("hp")));
