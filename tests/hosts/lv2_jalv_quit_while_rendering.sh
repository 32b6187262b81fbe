#!/bin/bash
# Quitting jalv while the plug-in renders: JACK's client library ends a client's process thread with
# an asynchronous cancel when the client deactivates, so a cycle that is late then is cancelled
# wherever it is, often inside the plug-in's render. jalv restores the demo session (a drum loop and
# its chops) on a private JACK server with the dummy backend and a short period, jack_midiseq plays
# the chops, and once the notes reach it jalv's input is closed so that it quits with the server
# still running. That is done QUITS times, LANES jalv instances at a time; every quit must end with
# status 0 (a cancel that unwinds through the plug-in's render aborts jalv with status 134).
#
# Usage: lv2_jalv_quit_while_rendering.sh BUNDLE_DIR STATE_WRITER [URI [QUITS [LANES]]]
# Prints a summary line; exits 0 when every quit was clean.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/host_common.sh"

[ $# -ge 2 ] || { echo "usage: lv2_jalv_quit_while_rendering.sh BUNDLE_DIR STATE_WRITER [URI [QUITS [LANES]]]"; exit 2; }
bundle_arg=$1 writer=$2 uri=${3:-https://kelvarine-dsp.invalid/plugins/tavik-sampler}
quits=${4:-100} lanes=${5:-4}
# A short period puts the render in a large share of every cycle, where the cancel then lands.
rate=48000 period=128 sequencer=tavik_notes
# How long each jalv renders the notes before it is told to quit.
render_seconds=0.3

host_begin lv2-jalv-quit-while-rendering
host_require lv2ls jackd jack_wait jack_lsp jack_connect jack_midiseq jalv timeout
W=$HOST_WORK

host_use_bundle "$bundle_arg" "$uri"
host_write_demo_state "$writer" "$uri"

host_start_jack "$rate" "$period"

# The test build's hook keeps every block busy for half its duration, as a heavier session would.
# Set TAVIK_TEST_RENDER_LOAD=0.9 (or 1.2) for the stress that late cycles make: without the hold-off
# about 5 in 100 quits then abort; with the hold-off around the LV2 wrapper's whole run callback none
# did in 300 quits. Late cycles also make JACK drop clients now and then, which a run on a busy
# machine cannot afford, so the test every run makes stays at half a block.
export TAVIK_TEST_RENDER_LOAD=${TAVIK_TEST_RENDER_LOAD:-0.5}

# Chops 0..3, one every 50 ms, over and over: voices start and play in every cycle.
step=$((rate / 20))
host_spawn notes "$W/midiseq.log" jack_midiseq "$sequencer" $((4 * step)) \
    0 60 "$step" "$step" 61 "$step" $((2 * step)) 62 "$step" $((3 * step)) 63 "$step"
host_poll 10 sh -c "jack_lsp 2>/dev/null | grep -qxF '$sequencer:out'" || host_fail "jack_midiseq registered no port"

# notes_connected CLIENT: the notes reach the client's MIDI input.
notes_connected() { timeout 5 jack_lsp -c "$1:in" 2>/dev/null | grep -qF "$sequencer:out"; }

# quit_lane LANE COUNT: COUNT quits one after the other, each jalv named after the lane. Writes one
# line per quit ("status seconds-from-start-to-exit") to lane-LANE.status, and keeps the log of
# every quit that failed.
quit_lane() {
    local lane=$1 count=$2 i client fifo fd pid status log
    client="tavik_quit_$lane"
    fifo="$W/jalv-$lane.stdin"

    for ((i = 1; i <= count; i++)); do
        log="$W/jalv-$lane-$i.log"
        rm -f "$fifo"
        mkfifo "$fifo"
        exec {fd}<>"$fifo"
        jalv -x -n "$client" -l "$W/state" <"$fifo" >"$log" 2>&1 {fd}>&- &
        pid=$!

        # Up and playing: its MIDI input exists and the notes are connected to it.
        local ticks=0
        until timeout 5 jack_connect "$sequencer:out" "$client:in" >/dev/null 2>&1 || notes_connected "$client"; do
            ticks=$((ticks + 1))
            if ! kill -0 "$pid" 2>/dev/null || [ "$ticks" -gt 200 ]; then
                break
            fi
            sleep 0.1
        done
        notes_connected "$client" && sleep "$render_seconds"

        exec {fd}>&-
        host_wait_exit "$pid" 20
        status=$?
        [ "$status" -eq 124 ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
        echo "$status" >>"$W/lane-$lane.status"
        [ "$status" -eq 0 ] && rm -f "$log"
    done
}

per_lane=$(( (quits + lanes - 1) / lanes ))
lane_pids=()
for ((lane = 1; lane <= lanes; lane++)); do
    quit_lane "$lane" "$per_lane" &
    lane_pids+=($!)
done
for pid in "${lane_pids[@]}"; do
    wait "$pid"
done

done_quits=$(cat "$W"/lane-*.status 2>/dev/null | wc -l)
clean=$(cat "$W"/lane-*.status 2>/dev/null | grep -cx 0)
aborted=$(cat "$W"/lane-*.status 2>/dev/null | grep -cx 134)
hung=$(cat "$W"/lane-*.status 2>/dev/null | grep -cx 124)
late=$(grep -c "was not finished" "$W/jackd.log")

for log in "$W"/jalv-*-*.log; do
    [ -f "$log" ] && host_log "$log"
done
[ "$done_quits" -eq $((per_lane * lanes)) ] || host_fail "only $done_quits of $((per_lane * lanes)) quits were made"
[ "$clean" -eq "$done_quits" ] ||
    host_fail "$((done_quits - clean)) of $done_quits quits were not clean: $aborted aborted (status 134), $hung hung," \
        "statuses: $(cat "$W"/lane-*.status | sort | uniq -c | tr -s ' ' | paste -sd ';')"
echo "$HOST_TEST: PASS quits=$done_quits clean=$clean lanes=$lanes period=$period late-cycles=$late ($(host_elapsed))"
