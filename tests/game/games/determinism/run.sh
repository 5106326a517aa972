#!/bin/sh
# Plays the game twice with the same input and frame count and prints the
# trace when both runs agree on every console line and screenshot byte.
# Usage: run.sh TARNWICK GAME DIR INPUT
set -e
tarnwick=$1 game=$2 dir=$3 input=$4
for run in 1 2; do
    rm -rf "$dir/save$run"
    "$tarnwick" --offscreen --fast --frames 16 --save-dir "$dir/save$run" --input "$input" \
        --screenshot 8:"$dir/a$run.png" --screenshot 16:"$dir/b$run.png" "$game" > "$dir/out$run.txt"
done
diff "$dir/out1.txt" "$dir/out2.txt"
cmp "$dir/a1.png" "$dir/a2.png"
cmp "$dir/b1.png" "$dir/b2.png"
grep '^trace' "$dir/out2.txt"
