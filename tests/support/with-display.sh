#!/bin/sh
# Runs a command on a private virtual display (Xvfb) with a window manager (openbox, bound to nothing
# but a click's focus: openbox-rc.xml), for the tests that need real windows: focus, keyboard, modal
# states, the pointer over a view. Xvfb chooses a free
# display number itself (-displayfd), so any number of these can run side by side.
set -u
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
xvfb=""
wm=""
settings=""
# Whatever happens, the display, the window manager and the settings manager go with this script:
# a test runner waits for every process that holds the test's output.
trap 'kill $settings $wm $xvfb 2>/dev/null; wait $settings $wm $xvfb 2>/dev/null; rm -rf "$work"' EXIT

# wait_until <process> <condition...>: polls the condition while the process lives; fails when the
# process ends first, or when the condition has not held in 120 s, which only guards against a hang
# (a loaded machine starts a display late, never that late).
wait_until() {
    process=$1
    shift
    tries=0
    until "$@"; do
        tries=$((tries + 1))
        if [ "$tries" -gt 2400 ] || ! kill -0 "$process" 2>/dev/null; then
            return 1
        fi
        sleep 0.05
    done
}

# One start of the display, its window manager and its settings manager; fails when one does not
# come up.
start_display() {
    rm -f "$work/display"
    # No auto-repeat (-r): a key the tests hold through the display's test extension would repeat on
    # its own once a busy machine has held it past the repeat delay, typing letters nobody struck.
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -r 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    wait_until "$xvfb" test -s "$work/display" || return 1

    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY

    # Windows opened before the window manager has announced itself would miss the atoms it defines.
    # Its home is the display's own, so that it reads nothing of the user's and leaves nothing there.
    HOME="$work" XDG_CONFIG_HOME="$work" XDG_CACHE_HOME="$work" openbox --sm-disable --config-file "$here/openbox-rc.xml" >"$work/openbox.log" 2>&1 &
    wm=$!
    wait_until "$wm" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' || return 1

    # A settings manager (XSETTINGS), as every desktop runs one, with a plain desktop's scale and
    # theme (xsettingsd.conf). Without one the framework asks gsettings for them in a child process
    # that it waits 200 ms for and then leaves unreaped, which a loaded machine overruns: the
    # program under test would be left with a child it never started.
    xsettingsd -c "$here/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
    settings=$!
    wait_until "$settings" grep -q "Took ownership" "$work/xsettingsd.log"
}

# With many displays starting and stopping side by side, the window manager now and then cannot
# open a display that Xvfb has just announced; a fresh display then starts.
attempt=1
until start_display; do
    echo "with-display: the display, its window manager or its settings manager did not start (attempt $attempt)" >&2
    cat "$work/xvfb.log" "$work/openbox.log" "$work/xsettingsd.log" >&2 2>/dev/null
    kill $settings $wm $xvfb 2>/dev/null
    wait $settings $wm $xvfb 2>/dev/null
    settings="" wm="" xvfb=""
    [ "$attempt" -lt 3 ] || exit 1
    attempt=$((attempt + 1))
done

"$@"
