#!/bin/sh
# Records a run driven by scripted input, plays the recording back without
# the script, and prints the playback's trace when both traces agree.
# Usage: run.sh TARNWICK GAME DIR INPUT
set -e
tarnwick=$1 game=$2 dir=$3 input=$4
"$tarnwick" --offscreen --fast --frames 8 --save-dir "$dir/save" --input "$input" "$game" -record input.rec \
    | grep '^trace' > "$dir/recorded.txt"
"$tarnwick" --offscreen --fast --frames 8 --save-dir "$dir/save" "$game" -playback input.rec \
    | grep '^trace' > "$dir/played.txt"
diff "$dir/recorded.txt" "$dir/played.txt"
cat "$dir/played.txt"
