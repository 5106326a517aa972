global.count += 1;
val = global.count mod 7;
