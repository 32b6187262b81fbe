#!/bin/bash
# LV2 restore in a real host: the demo state writer makes a drum loop and a saved state whose first
# track points at it; jalv loads that state (-l) on a private JACK server (dummy backend, no sound
# card); the plug-in re-imports the loop and finds its chops; jack_midiseq plays chops 0..3 (notes
# 60..63) in a two-second loop; a recorder that takes the audio and the notes in the same cycles
# waits until every one of the four notes plays something (the plug-in is ready), then records and
# checks that the recording is at least MIN_RMS loud and that every note sounds within 10 ms of
# where it was sent.
#
# Usage: lv2_jalv_restore.sh BUNDLE_DIR STATE_WRITER [MIN_RMS [URI]]
#   BUNDLE_DIR    the .lv2 bundle, or a folder holding it
#   STATE_WRITER  the demo_state_writer program
# With TAVIK_HOSTS_RECORDING set, the recording is also copied to that path. TAVIK_HOST_RATE and
# TAVIK_HOST_PERIOD choose the server's rate and block size (48000 and 512 by default).
# With TAVIK_HOST_STATE_WHILE_PLAYING=1 the state is set while the notes play: jalv starts with an
# empty session, the recorder listens, and the state is loaded as a preset through jalv's console;
# every note must then play as above. (jalv's console can set a state but has no command that gets
# one.)
# Prints one line per note and a summary line; exits 0 when every check passed.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/host_common.sh"

[ $# -ge 2 ] || { echo "usage: lv2_jalv_restore.sh BUNDLE_DIR STATE_WRITER [MIN_RMS [URI]]"; exit 2; }
bundle_arg=$1 writer=$2 min_rms=${3:-0.01} uri=${4:-https://kelvarine-dsp.invalid/plugins/tavik-sampler}
rate=${TAVIK_HOST_RATE:-48000} period=${TAVIK_HOST_PERIOD:-512} seconds=6 client=tavik sequencer=tavik_notes
# How long the re-import and the chop analysis may take before every note plays: a guard against a
# hang (the recording's seconds are the graph's own, see note_onset_recorder.py).
ready_timeout=${TAVIK_RESTORE_READY_TIMEOUT:-$HOST_HANG_SECONDS}

host_begin lv2-jalv-restore
host_require lv2ls jackd jack_wait jack_lsp jack_connect jack_midiseq jalv timeout
/usr/bin/python3 -c 'import jack, numpy' 2>/dev/null || host_fail "python3-jack-client or python3-numpy missing (scripts/setup.sh installs them)"
W=$HOST_WORK

host_use_bundle "$bundle_arg" "$uri"
host_write_demo_state "$writer" "$uri"

host_start_jack "$rate" "$period"

# The saved state is a preset bundle on the LV2 path too, for the console's preset command.
ln -s "$W/state" "$LV2_PATH/demo-state.lv2"
if [ "${TAVIK_HOST_STATE_WHILE_PLAYING:-0}" = 1 ]; then
    host_start_jalv "$client" "$uri"
else
    host_start_jalv "$client" -l "$W/state"
fi
jalv_pid=$JALV_PID
loaded=$(host_elapsed)
midi_port=$JALV_MIDI_PORT
out_ports=("${JALV_OUT_PORTS[@]}")

# Chops 0..3 every half second, each held for a quarter of a second, over and over.
half=$((rate / 2)) quarter=$((rate / 4))
host_spawn notes "$W/midiseq.log" jack_midiseq "$sequencer" $((4 * half)) \
    0 60 "$quarter" "$half" 61 "$quarter" $((2 * half)) 62 "$quarter" $((3 * half)) 63 "$quarter"
host_poll "$HOST_HANG_SECONDS" sh -c "jack_lsp 2>/dev/null | grep -qxF '$sequencer:out'" || host_fail "jack_midiseq registered no port"
timeout "$HOST_HANG_SECONDS" jack_connect "$sequencer:out" "$midi_port" || host_fail "could not connect the notes to $midi_port"

host_log "$W/recorder.log"
timeout $((ready_timeout + 2 * HOST_HANG_SECONDS)) /usr/bin/python3 "$HOST_HERE/note_onset_recorder.py" --audio "${out_ports[@]}" \
    --midi "$sequencer:out" --seconds "$seconds" --out "$W/out.wav" --min-rms "$min_rms" \
    --ready-notes 60 61 62 63 --ready-timeout "$ready_timeout" --hang-seconds "$HOST_HANG_SECONDS" >"$W/recorder.log" 2>&1 &
recorder_pid=$!
if [ "${TAVIK_HOST_STATE_WHILE_PLAYING:-0}" = 1 ]; then
    # A second of notes into the empty session first, then the state set while they play.
    sleep 1
    host_alive "$recorder_pid" || host_fail "the recorder ended before the state was set"
    # jalv finds a preset's state only once its presets command has loaded them.
    printf 'presets\npreset %s\n' "file://$LV2_PATH/demo-state.lv2/state.ttl" >&7
    state_set=$(host_elapsed)
fi
wait "$recorder_pid"
recorded=$?
cat "$W/recorder.log"
host_alive "$jalv_pid" || host_fail "jalv died while playing"
[ "$recorded" -eq 0 ] || host_fail "recording: $(grep '^FAIL' "$W/recorder.log" | sed 's/^FAIL: //' | paste -sd ';')"
late=$(grep -c "client = $client was not finished" "$W/jackd.log")

host_quit_jalv "$jalv_pid"

[ -n "${TAVIK_HOSTS_RECORDING:-}" ] && cp "$W/out.wav" "$TAVIK_HOSTS_RECORDING"

echo "$HOST_TEST: PASS $(tail -n 1 "$W/recorder.log") state-loaded-after=${state_set:-$loaded} late-cycles=$late ($(host_elapsed))"
