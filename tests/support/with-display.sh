#!/bin/sh
# Runs a command on a private virtual display (Xvfb) with a window manager (openbox), for the tests
# that need real windows: focus, keyboard, modal states, the pointer over a view. Xvfb chooses a free
# display number itself (-displayfd), so any number of these can run side by side.
set -u

work=$(mktemp -d)
xvfb=""
wm=""
# Whatever happens, the display and the window manager go with this script: a test runner waits
# for every process that holds the test's output.
trap 'kill $wm $xvfb 2>/dev/null; wait $wm $xvfb 2>/dev/null; rm -rf "$work"' EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!

tries=0
until [ -s "$work/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$xvfb" 2>/dev/null; then
        echo "with-display: Xvfb did not start" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.05
done

DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!

# Windows opened before the window manager has announced itself would miss the atoms it defines.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 200 ] || ! kill -0 "$wm" 2>/dev/null; then
        echo "with-display: the window manager did not start" >&2
        cat "$work/openbox.log" >&2
        exit 1
    fi
    sleep 0.05
done

"$@"
