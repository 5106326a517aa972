global.base = 21;
steps = 0;
answer = global.base * 2;
