#!/bin/sh
# The Standalone application opens a window titled with the product name and keeps it mapped.
# Runs on a virtual display (tests/support/with-display.sh), with a home and a product folder of its
# own, so that the application neither touches the user's settings nor sees what the machine has
# installed.
# With an editor size given, the window must hold the editor at that size (the fitted scale): the
# wrapper adds its frame (a few pixels wide) and its title bar, nothing more across.
# Usage: standalone_window_check.sh <standalone executable> <product name> [<editor width> <editor height>]
set -u
app=$1
title=$2
editor_width=${3:-}
editor_height=${4:-}

home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$home"' EXIT

HOME="$home" XDG_CONFIG_HOME="$home/.config" TAVIK_PRODUCT_FOLDER="$home/product" "$app" >"$home/app.log" 2>&1 &
pid=$!

# The first window of that title that is mapped and of a real size (the framework also keeps hidden
# helper windows).
viewable_window() {
    for id in $(xwininfo -root -tree | grep -F "\"$title\"" | awk '{ print $1 }'); do
        info=$(xwininfo -id "$id" 2>/dev/null) || continue
        state=$(printf '%s\n' "$info" | sed -n 's/.*Map State: *//p')
        width=$(printf '%s\n' "$info" | sed -n 's/.*Width: *//p')
        height=$(printf '%s\n' "$info" | sed -n 's/.*Height: *//p')

        if [ "$state" = "IsViewable" ] && [ "$width" -ge 100 ] && [ "$height" -ge 100 ]; then
            echo "$id $width x $height"
            return
        fi
    done
}

tries=0
until window=$(viewable_window) && [ -n "$window" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$pid" 2>/dev/null; then
        echo "FAIL: no viewable window titled \"$title\" appeared" >&2
        cat "$home/app.log" >&2
        xwininfo -root -tree >&2
        exit 1
    fi
    sleep 0.1
done

echo "window \"$title\" shown: $window"

if [ -n "$editor_width" ]; then
    set -- $window
    if [ "$2" -lt "$editor_width" ] || [ "$2" -gt $((editor_width + 8)) ] || [ "$4" -lt "$editor_height" ]; then
        echo "FAIL: the window is $2 x $4, expected the editor at $editor_width x $editor_height" >&2
        exit 1
    fi
fi
