#!/bin/sh
# scripts/play RUNNER without arguments and without a display: the demo
# plays offscreen with the default console (its own lines, no engine
# diagnostics), ends with status 0 and names the screenshot of its last
# frame, which is a PNG file. Nothing is printed on standard error (the
# sound libraries' complaints without a sound card are engine lines).
runner=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$(dirname "$0")/../../scripts/play" "$runner" 2>"$err")
status=$?
echo "$out"
fail() { echo "FAILED: $*"; cat "$err"; exit 1; }
[ "$status" -eq 0 ] || fail "status $status"
[ -s "$err" ] && fail "standard error is not empty"
shot=$(cd "$(dirname "$runner")/.." && pwd)/demo-last-frame.png
[ "$(echo "$out" | tail -n 1)" = "The last frame is in $shot" ] || fail "the last line does not name $shot"
echo "$out" | grep -qx "Hello from Tarnwick!" || fail "no greeting"
echo "$out" | grep -qx -e "Entering main loop." -e "appWillTerminate!" -e "Screen size is .*" -e "Process Chunk: .*" &&
    fail "engine lines shown"
[ "$(head -c 4 "$shot" | od -An -c | tr -d ' ')" = "211PNG" ] || fail "$shot is no PNG file"
exit 0
