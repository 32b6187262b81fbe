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

# wait_until <process> <what> <log> <condition...>: polls the condition for up to 10 s while the
# process lives; gives up with its log otherwise.
wait_until() {
    process=$1 what=$2 log=$3
    shift 3
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 200 ] || ! kill -0 "$process" 2>/dev/null; then
            echo "with-display: $what did not start" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.05
    done
}

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
wait_until "$xvfb" Xvfb "$work/xvfb.log" test -s "$work/display"

DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

# Windows opened before the window manager has announced itself would miss the atoms it defines.
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
wait_until "$wm" "the window manager" "$work/openbox.log" \
    sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'

"$@"
