#!/bin/sh
# scripts/play RUNNER without arguments and without a display: the demo
# plays offscreen, its own lines only, ends with status 0 and names the
# screenshot of its last frame, which is a PNG file.
runner=$1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$(dirname "$0")/../../scripts/play" "$runner")
status=$?
echo "$out"
fail() { echo "FAILED: $*"; exit 1; }
[ "$status" -eq 0 ] || fail "status $status"
shot=$(cd "$(dirname "$runner")/.." && pwd)/demo-last-frame.png
[ "$(echo "$out" | tail -n 1)" = "The last frame is in $shot" ] || fail "the last line does not name $shot"
echo "$out" | grep -qx "Hello from Tarnwick!" || fail "no greeting"
echo "$out" | grep -q "Entering main loop" && fail "engine lines shown"
[ "$(head -c 4 "$shot" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "$shot is no PNG file"
exit 0
