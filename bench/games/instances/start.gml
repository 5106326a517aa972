// The clock starts before the next room makes its instances.
global.count = 0;
global.t0 = get_timer();
room_goto_next();
