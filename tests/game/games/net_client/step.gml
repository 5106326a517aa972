steps += 1;
if ((pong > 0 && async_ok >= 0 && async_bye >= 0 && async_closed >= 0) || steps > 900) {
  show_debug_message("async results " + string(async_ok) + " " + string(async_bye) + " " + string(async_closed));
  game_end();
}
