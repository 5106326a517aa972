#!/bin/sh
# Plays the game where the sound device's search may leave the sound
# server's backend out (no server to be found here) and where a server is
# named (PULSE_SERVER, a socket that is not there), so that the server's
# backend is tried: both say the same console lines, the search's among
# them. The game's environment holds no setting of the search's. The
# gamepads' start-up lines name a heap address, left out.
# Usage: run.sh TARNWICK GAME DIR
set -e
tarnwick=$1 game=$2 dir=$3
run() {
    rm -rf "$dir/save"
    env -u ALSOFT_DRIVERS -u ALSOFT_LOGLEVEL "$@" "$tarnwick" --offscreen --fast --frames 2 --save-dir "$dir/save" \
        "$game" | sed 's/^\(GAMEPAD: .*\) at 0x[0-9a-f]*$/\1/'
}
run > "$dir/searched.txt"
run PULSE_SERVER="unix:$dir/no-server" > "$dir/server-tried.txt"
diff "$dir/searched.txt" "$dir/server-tried.txt"
cat "$dir/searched.txt"
