frames = 0;
greeting = scr_greeting("Tarnwick");
features = ds_list_create();
ds_list_add(features, "game code", "strings", "data structures", "buffers", "files");
