#!/bin/sh
# Plays the game twice with the same input and frame count and prints the
# trace when both runs agree on every console line and screenshot byte. The
# gamepads' start-up lines name a heap address, which other threads' blocks
# (the sound device's) move from run to run: the address is left out.
# Usage: run.sh TARNWICK GAME DIR INPUT
set -e
tarnwick=$1 game=$2 dir=$3 input=$4
for run in 1 2; do
    rm -rf "$dir/save$run"
    "$tarnwick" --offscreen --fast --frames 16 --save-dir "$dir/save$run" --input "$input" \
        --screenshot 8:"$dir/a$run.png" --screenshot 16:"$dir/b$run.png" "$game" > "$dir/out$run.txt"
done
for run in 1 2; do
    sed 's/^\(GAMEPAD: .*\) at 0x[0-9a-f]*$/\1/' "$dir/out$run.txt" > "$dir/lines$run.txt"
done
diff "$dir/lines1.txt" "$dir/lines2.txt"
cmp "$dir/a1.png" "$dir/a2.png"
cmp "$dir/b1.png" "$dir/b2.png"
grep '^trace' "$dir/out2.txt"
