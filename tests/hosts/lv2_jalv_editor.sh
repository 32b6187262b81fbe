#!/bin/bash
# The LV2's own editor in a real host window: jalv's GTK host (on a private JACK server with the
# dummy backend) shows the plug-in's UI on the virtual display this script is run on
# (tests/support/with-display.sh). Checks that a window of the editor's fitted size appears inside
# jalv's window and that jalv stays alive and still ends promptly on SIGTERM.
#
# Usage: lv2_jalv_editor.sh BUNDLE_DIR URI WIDTH HEIGHT
#   WIDTH, HEIGHT  the editor's size at the Auto scale for the virtual display
# Prints one summary line; exits 0 when every check passed.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/host_common.sh"

bundle_arg=${1:?usage: lv2_jalv_editor.sh BUNDLE_DIR URI WIDTH HEIGHT}
uri=${2:?}
width=${3:?}
height=${4:?}
client=tavik_editor
display=${DISPLAY:?run through tests/support/with-display.sh}

host_begin lv2-jalv-editor
export DISPLAY=$display
host_require lv2ls jackd jack_wait jack_lsp jalv.gtk3 xwininfo timeout
W=$HOST_WORK

[ -d "$bundle_arg" ] || host_fail "no such folder: $bundle_arg (build the TavikSampler_LV2 target first)"
host_lv2_path "$bundle_arg"
timeout "$HOST_HANG_SECONDS" lv2ls 2>/dev/null | grep -qxF "$uri" || host_fail "no plug-in with URI $uri under $bundle_arg"

host_start_jack 48000 512

host_spawn jalv "$W/jalv.log" jalv.gtk3 -n "$client" "$uri"
jalv_pid=$(host_pid jalv)

# The plug-in's editor window: a mapped window of exactly the editor's size.
editor_window() {
    xwininfo -root -tree 2>/dev/null | awk -v size="${width}x${height}+" 'index($0, size) > 0 { print $1; exit }' | grep -q .
}
host_poll "$HOST_HANG_SECONDS" editor_window || host_fail "no ${width} x ${height} editor window appeared: $(xwininfo -root -tree | grep -E '[0-9]+x[0-9]+' | head -n 12 | tr -s ' ' | tr '\n' ';')"
sleep 1
host_alive "$jalv_pid" || host_fail "jalv died while showing the editor"

# The GTK host ends on SIGTERM (its input is not read); the editor must not hold it up.
kill -TERM "$jalv_pid"
host_wait_exit "$jalv_pid" 20
[ $? -eq 124 ] && host_fail "jalv did not end within 20 s of SIGTERM with the editor open"
echo "lv2-jalv-editor: PASS: editor shown at ${width} x ${height} in jalv.gtk3 ($(host_elapsed))"
