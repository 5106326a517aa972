#!/bin/sh
# Three runs of the game with one save area: each reads the table the last
# one left in "hiscore.dat" and adds a better score.
# Usage: run.sh TARNWICK GAME DIR
set -e
for run in 1 2 3; do
    "$1" --offscreen --fast --frames 1 --save-dir "$3/save" "$2" | grep '^best'
done
test -s "$3/save/hiscore.dat"
