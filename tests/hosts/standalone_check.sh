#!/usr/bin/env bash
# The Standalone application on a machine without a sound card, driven through its real window on a
# virtual display (tests/support/with-display.sh) with real X events, as a producer would: it closes
# the projects card, clicks the drop message, picks a generated loop in the file chooser (the
# framework's own, as no desktop chooser is installed), and waits until the loop is imported and
# chopped. The test build's report (TAVIK_TEST_STANDALONE_REPORT) tells what the window shows.
#
#   jack: a JACK dummy server runs and the settings name JACK. The application's ports appear and
#         take a recorder's connections; a computer key then plays a chop that the recorder hears.
#   none: no JACK server and no ALSA device. The engine runs on the silent clock: the import still
#         completes, and the information bar says that no audio output is open.
#
# Usage: standalone_check.sh STANDALONE DEMO_STATE_WRITER jack|none
set -u
app=$1
writer=$2
mode=$3
display=$DISPLAY

source "$(dirname "$0")/host_common.sh"
host_begin "standalone_$mode"
export DISPLAY=$display   # the virtual display with-display.sh started
host_require xdotool jack_lsp
/usr/bin/python3 -c 'import jack, numpy' 2>/dev/null || host_fail "python3-jack-client or python3-numpy missing (scripts/setup.sh installs them)"

client="Tavik Sampler"
report="$HOST_WORK/report"

# report_value KEY: the newest report's value for KEY.
report_value() { sed -n "s/^$1=//p" "$report" 2>/dev/null; }
report_is() { [ "$(report_value "$1")" = "$2" ]; }

# visible_window TITLE: the id of the first mapped window of that exact title.
visible_window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }

# click WINDOW X Y: a real click at a point of the window (its own coordinates).
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; }

if [ "$mode" = jack ]; then
    host_start_jack 48000 256
else
    # A server name no server has: JACK finds nothing, and starts nothing.
    export JACK_DEFAULT_SERVER="none-$$-$RANDOM" JACK_NO_START_SERVER=1
fi

# The device choice: JACK's system ports, in the settings file the framework reads. Without a
# server the device fails to open, which the application must survive the same way.
mkdir -p "$XDG_CONFIG_HOME" "$HOST_WORK/loops"
cat >"$XDG_CONFIG_HOME/$client.settings" <<SETTINGS
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName=""/>
  </VALUE>
</PROPERTIES>
SETTINGS

loop="$HOST_WORK/loops/drums.wav"
"$writer" --loop "$loop" --state-dir "$HOST_WORK/state" --uri "unused:loop-only" >/dev/null \
    || host_fail "the demo loop could not be written"

pictures="$HOST_WORK/pictures"
HOST_SPAWN_STOP_SIGNAL=INT host_spawn standalone "$HOST_WORK/standalone.log" env TAVIK_TEST_STANDALONE_REPORT="$report" TAVIK_TEST_STANDALONE_PICTURES="$pictures" "$app"
host_poll "$HOST_HANG_SECONDS" sh -c "xdotool search --onlyvisible --name '^$client\$' >/dev/null 2>&1" || host_fail "the window did not appear"
window=$(visible_window "$client")
host_poll "$HOST_HANG_SECONDS" test -s "$report" || host_fail "the application wrote no report"
echo "$HOST_TEST: window $window shown after $(host_elapsed)"

if [ "$mode" = jack ]; then
    host_poll "$HOST_HANG_SECONDS" report_is device "JACK/system" || host_fail "the device is not JACK: $(report_value device)"
    # The client's name has a space, so its ports are read by name: the outputs the device registered
    # (the device is named as soon as it opens, its ports may be listed a little later).
    two_outputs_listed() {
        mapfile -t outs < <(timeout "$HOST_HANG_SECONDS" jack_lsp 2>/dev/null | grep "^$client:out_" | sort)
        [ "${#outs[@]}" -eq 2 ]
    }
    host_poll "$HOST_HANG_SECONDS" two_outputs_listed || host_fail "expected two outputs, JACK lists: $(timeout "$HOST_HANG_SECONDS" jack_lsp | tr '\n' ' ')"
    report_is noAudioOutput 0 || host_fail "the application says no output is open"
    echo "$HOST_TEST: JACK ports: ${outs[*]}"
else
    host_poll "$HOST_HANG_SECONDS" report_is noAudioOutput 1 || host_fail "the application does not say that no output is open"
    report_is clockRunning 1 || host_fail "the silent clock does not run"
fi

# click_until SECONDS WINDOW X Y CONDITION...: clicks the point until CONDITION holds, as a person
# clicks again when the first click came while the window was still starting.
click_until() {
    local seconds=$1 target=$2 x=$3 y=$4 i
    shift 4
    for ((i = 0; i < seconds; i++)); do
        click "$target" "$x" "$y"
        host_poll 1 "$@" && return 0
    done
    return 1
}


# The editor at the Auto scale of the 1600 x 1000 display (90 %), under the window's title bar: the
# projects card's Close button, then the drop message in the middle of the main screen.
host_poll "$HOST_HANG_SECONDS" report_is projectsCard 1 || host_fail "the projects card did not open"
click_until "$HOST_HANG_SECONDS" "$window" 843 582 report_is projectsCard 0 || host_fail "the projects card did not close"
click_until "$HOST_HANG_SECONDS" "$window" 669 400 report_is importChooserOpen 1 || host_fail "the file chooser did not open"

# The chooser opens inside the editor with its file box taking the keys: a full path there moves
# the chooser to its folder and selects the file; a second Return opens it. Each key goes once the
# report shows what the one before did (keys typed before the box has the focus are lost).
window_has_keys() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }
host_poll "$HOST_HANG_SECONDS" report_is importChooserFocus 1 || host_fail "the file chooser's name box did not take the keys"
host_poll "$HOST_HANG_SECONDS" window_has_keys || host_fail "the window does not have the display's keyboard focus"
xdotool type --delay 5 "$loop"
host_poll "$HOST_HANG_SECONDS" report_is importChooserName "$loop" ||
    host_fail "the file chooser's name box holds '$(report_value importChooserName)', not the path typed"
xdotool key Return
host_poll "$HOST_HANG_SECONDS" report_is importChooserName "$(basename "$loop")" ||
    host_fail "the file chooser did not move to the loop's folder (its name box holds '$(report_value importChooserName)')"
xdotool key Return
host_poll "$HOST_HANG_SECONDS" report_is importChooserOpen 0 || host_fail "the file chooser did not close"

host_poll "$HOST_HANG_SECONDS" report_is track1Imported 1 || host_fail "the loop was not imported"
host_poll "$HOST_HANG_SECONDS" report_is track1Chopped 1 || host_fail "the loop was not chopped"
echo "$HOST_TEST: imported and chopped after $(host_elapsed)"

# Track 1's waveform shows the loop, with its markers where the analysis put the chop points.
host_poll "$HOST_HANG_SECONDS" report_is waveformShown 1 || host_fail "the waveform shows no peaks"
host_poll "$HOST_HANG_SECONDS" report_is waveformMarkersMatch 1 || host_fail "the waveform's markers are not the chop points ($(report_value waveformMarkers) shown)"
echo "$HOST_TEST: the waveform shows $(report_value waveformMarkers) chop markers"

if [ "$mode" = none ]; then
    # The pointer rests where the last click left it, over the pool strip's save tile, whose hover
    # help takes the information bar; it leaves the window, as a person's hand leaves the mouse.
    notice_shown() { case "$(report_value infobar)" in "No audio output is open."*"Options"*"Audio/MIDI Settings"*) return 0 ;; esac; return 1; }
    xdotool mousemove 1599 999
    host_poll "$HOST_HANG_SECONDS" notice_shown || host_fail "the information bar says: \"$(report_value infobar)\""
    bar=$(report_value infobar)
    echo "$HOST_TEST: PASS: the information bar says \"$bar\""
    exit 0
fi

# The A key (the standalone application's letter rows play the shown track's chops as notes from
# C4) plays the first chop, three times, while the recorder listens to both outputs. Each press is
# held for 0.4 s and on until the waveform shows the chop's progress at a column it had not shown
# before, as a busy machine plays and paints the chop late.
progress_columns() { local columns; columns=$(report_value waveformProgressColumns); echo "${columns:-0}"; }
progress_beyond() { [ "$(progress_columns)" -gt "$1" ]; }
host_spawn recorder "$HOST_WORK/recorder.log" /usr/bin/python3 "$HOST_HERE/level_recorder.py" --audio "${outs[@]}" \
    --seconds 4 --out "$HOST_WORK/recording.wav" --min-rms 0.005 --hang-seconds "$HOST_HANG_SECONDS"
recorder=$(host_pid recorder)
host_poll "$HOST_HANG_SECONDS" grep -q recording "$HOST_WORK/recorder.log" || host_fail "the recorder did not start"
# The chooser took the keyboard; a click on the main screen gives it back, as a producer would.
xdotool windowactivate --sync "$window"
click "$window" 669 400
for press in 1 2 3; do
    columns=$(progress_columns)
    xdotool keydown a
    sleep 0.4
    host_poll "$HOST_HANG_SECONDS" progress_beyond "$columns"
    xdotool keyup a
    sleep 0.4
done
host_wait_exit "$recorder" $((2 * HOST_HANG_SECONDS))
status=$?
cat "$HOST_WORK/recorder.log"
[ "$status" -eq 0 ] || host_fail "the recorder heard no chop (status $status)"

# While the chop played, its progress moved across the waveform, and the track page was painted.
moved=$(report_value waveformProgressColumns)
[ "${moved:-0}" -ge 3 ] || host_fail "the playing chop's progress did not move on the waveform (${moved:-0} columns seen)"
host_poll "$HOST_HANG_SECONDS" report_is waveformPictures 1 || host_fail "the track page was not painted"
for scale in 100 200; do
    [ -s "$pictures/track-page-$scale.png" ] || host_fail "no track page picture at $scale %"
    [ -z "${TAVIK_HOSTS_PICTURES:-}" ] || cp "$pictures/track-page-$scale.png" "$TAVIK_HOSTS_PICTURES/standalone-track-page-$scale.png"
done
echo "$HOST_TEST: the playhead moved over $moved columns"
host_keep_recording "$HOST_WORK/recording.wav"
echo "$HOST_TEST: PASS: a computer key played a chop through JACK after $(host_elapsed)"
