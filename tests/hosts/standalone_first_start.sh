#!/usr/bin/env bash
# The Standalone's first start, with no device chosen before (a private, empty settings folder), on a
# virtual display (tests/support/with-display.sh). The test build's report (TAVIK_TEST_STANDALONE_REPORT)
# tells which device the window opened.
#
#   jack: a JACK dummy server answers. The application opens JACK's system ports by itself, its two
#         outputs appear, and the choice is stored for the next start.
#   none: no JACK server answers. The framework's own first choice stands: ALSA, whose default
#         device is all this machine could offer (without a sound card nothing opens, and the
#         information bar says so); nothing names JACK.
#
# Usage: standalone_first_start.sh STANDALONE jack|none
set -u
app=$1
mode=$2
display=$DISPLAY

source "$(dirname "$0")/host_common.sh"
host_begin "standalone_first_start_$mode"
export DISPLAY=$display   # the virtual display with-display.sh started
host_require xdotool jack_lsp

client="Tavik Sampler"
report="$HOST_WORK/report"
settings="$XDG_CONFIG_HOME/$client.settings"

report_value() { sed -n "s/^$1=//p" "$report" 2>/dev/null; }
report_is() { [ "$(report_value "$1")" = "$2" ]; }

if [ "$mode" = jack ]; then
    host_start_jack 48000 256
else
    # A server name no server has: JACK finds nothing, and starts nothing.
    export JACK_DEFAULT_SERVER="none-$$-$RANDOM" JACK_NO_START_SERVER=1
fi

mkdir -p "$XDG_CONFIG_HOME"
[ ! -e "$settings" ] || host_fail "the settings folder is not empty"

HOST_SPAWN_STOP_SIGNAL=INT host_spawn standalone "$HOST_WORK/standalone.log" env TAVIK_TEST_STANDALONE_REPORT="$report" "$app"
host_poll "$HOST_HANG_SECONDS" sh -c "xdotool search --onlyvisible --name '^$client\$' >/dev/null 2>&1" || host_fail "the window did not appear"
host_poll "$HOST_HANG_SECONDS" test -s "$report" || host_fail "the application wrote no report"

if [ "$mode" = jack ]; then
    host_poll "$HOST_HANG_SECONDS" report_is device "JACK/system" || host_fail "the first start opened \"$(report_value device)\", not JACK's system ports"
    mapfile -t outs < <(timeout "$HOST_HANG_SECONDS" jack_lsp 2>/dev/null | grep "^$client:out_" | sort)
    [ "${#outs[@]}" -eq 2 ] || host_fail "expected two outputs, JACK lists: $(timeout "$HOST_HANG_SECONDS" jack_lsp | tr '\n' ' ')"
    report_is noAudioOutput 0 || host_fail "the application says no output is open"
    # The settings file is written a few seconds after a change.
    host_poll "$HOST_HANG_SECONDS" grep -q 'deviceType="JACK"' "$settings" || host_fail "the choice was not stored: $(cat "$settings" 2>/dev/null)"
    echo "$HOST_TEST: PASS: the first start opened JACK's system ports (${outs[*]})"
else
    host_poll "$HOST_HANG_SECONDS" report_is deviceType ALSA || host_fail "the first start chose \"$(report_value deviceType)\", not ALSA"
    device=$(report_value device)
    case "$device" in JACK/*) host_fail "the first start opened $device" ;; esac
    if [ -z "$device" ]; then
        host_poll "$HOST_HANG_SECONDS" report_is noAudioOutput 1 || host_fail "no device is open, and the application does not say so"
    fi
    ! grep -q 'deviceType="JACK"' "$settings" 2>/dev/null || host_fail "the settings name JACK: $(cat "$settings")"
    echo "$HOST_TEST: PASS: without a JACK server the first start chose ALSA (device \"$device\")"
fi
