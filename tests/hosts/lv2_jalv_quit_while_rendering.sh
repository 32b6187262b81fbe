#!/bin/bash
# Quitting jalv while the plug-in renders: JACK's client library ends a client's process thread with
# an asynchronous cancel when the client deactivates, so a cycle that is late then is cancelled
# wherever it is, often inside the plug-in's render. jalv restores the demo session (a drum loop and
# its chops) on a private JACK server with the dummy backend and a short period, jack_midiseq plays
# the chops, and once the notes reach it jalv's input is closed so that it quits with the server
# still running. That is done QUITS times, LANES jalv instances at a time; every quit must end with
# status 0 (a cancel that unwinds through the plug-in's render aborts jalv with status 134). A jalv
# still running 20 s after its input closed has hung: gdb takes every thread's backtrace before it is
# killed, and the verdict tells a hang with a thread of the quit inside the plug-in's library (a
# failure, its backtraces in the failing log) apart from one in jalv or JACK alone (named on the
# summary line, its backtraces printed, the test passing). A jalv that could not open its JACK client
# never loaded the plug-in and is likewise named, not failed. Every failure keeps its core: an abort
# dumps one into the quit's own folder, a hang is dumped by gdb before the kill; both are moved to
# the host tests' core folder (host_common.sh: TAVIK_HOSTS_CORE_DIR) and named in the failing log.
#
# The CI run makes 100 quits; a soak runs this script by hand with QUITS at 1000 and load beside it.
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

# The server keeps JACK's usual asynchronous mode: the late cycles of a busy machine are part of what
# the quits meet (the cancel of a cycle that is late).
host_start_jack "$rate" "$period" async
host_keep_cores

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
host_poll "$HOST_HANG_SECONDS" sh -c "jack_lsp 2>/dev/null | grep -qxF '$sequencer:out'" || host_fail "jack_midiseq registered no port"

# notes_connected CLIENT: the notes reach the client's MIDI input.
notes_connected() { timeout "$HOST_HANG_SECONDS" jack_lsp -c "$1:in" 2>/dev/null | grep -qF "$sequencer:out"; }

# The plug-in's own library, by file name. A hang is the plug-in's when a thread that takes part in
# the quit runs in it: jalv's main thread (which deactivates and frees the instance) or a thread of
# JACK's client library (the process thread, which the deactivation joins). The plug-in's own
# threads (its message and timer threads) always wait in it while an instance lives, so they alone
# do not make a hang ours.
plugin_object=$(cd "$LV2_PATH" && ls -- */*.so 2>/dev/null | head -n 1)
plugin_object=${plugin_object##*/}
[ -n "$plugin_object" ] || host_fail "no shared object in the bundle"

# quit_threads_in_plugin BACKTRACES: the lines (from thread_libraries.py) of the threads that take
# part in the quit and run in the plug-in's library.
quit_threads_in_plugin() {
    grep -E "^thread 1 \(|^thread .* objects: .*/libjack\.so" "$1" | grep -F "/$plugin_object"
}

# hang_place BACKTRACES: a line or more saying whose code a hung jalv is stuck in.
hang_place() {
    local ours
    ours=$(quit_threads_in_plugin "$1")
    if [ -n "$ours" ]; then
        echo "hung inside the plug-in ($plugin_object):"
        echo "$ours"
    else
        echo "hung with no frame of the plug-in ($plugin_object) in jalv's main thread or JACK's threads: jalv's or JACK's own"
    fi
}

# hang_status BACKTRACES: 124 for a hang inside the plug-in (or one whose threads gdb could not
# read), "124-host" for a hang in jalv or JACK alone.
hang_status() {
    if grep -q "^thread .* objects: " "$1" && [ -z "$(quit_threads_in_plugin "$1")" ]; then
        echo 124-host
    else
        echo 124
    fi
}

# never_joined LOG: jalv could not open its JACK client, which it does before it loads the plug-in.
# On a loaded server that happens now and then while other clients come and go (JACK cannot reach a
# closing client's semaphore), and jalv 1.6 then crashes in its own clean-up (status 139, one thread,
# no plug-in loaded): a failure of jalv's start, not a quit.
never_joined() { grep -qF "Failed to connect to audio system" "$1"; }

# quit_lane LANE COUNT: COUNT quits one after the other, each jalv named after the lane. Writes one
# line per quit (its status) to lane-LANE.status and, for a clean quit, the seconds from its input
# closing to its exit to lane-LANE.seconds; keeps the log of every quit that failed.
quit_lane() {
    local lane=$1 count=$2 i client fifo fd pid status log core
    client="tavik_quit_$lane"
    fifo="$W/jalv-$lane.stdin"
    # Each jalv runs in the lane's own folder, where an abort leaves its core.
    local folder="$W/cwd-$lane"
    mkdir -p "$folder"

    for ((i = 1; i <= count; i++)); do
        log="$W/jalv-$lane-$i.log"
        rm -f "$fifo" "$folder"/core "$folder"/core.*
        mkfifo "$fifo"
        exec {fd}<>"$fifo"
        (cd "$folder" && exec jalv -x -n "$client" -l "$W/state") <"$fifo" >"$log" 2>&1 {fd}>&- &
        pid=$!

        # Up and playing: its MIDI input exists and the notes are connected to it.
        local ticks=0
        until timeout "$HOST_HANG_SECONDS" jack_connect "$sequencer:out" "$client:in" >/dev/null 2>&1 || notes_connected "$client"; do
            ticks=$((ticks + 1))
            if ! kill -0 "$pid" 2>/dev/null || [ "$ticks" -gt 200 ]; then
                break
            fi
            sleep 0.1
        done
        notes_connected "$client" && sleep "$render_seconds"

        local closed
        closed=$(date +%s.%N)
        exec {fd}>&-
        host_wait_exit "$pid" 20
        status=$?
        [ "$status" = 0 ] && awk -v s="$closed" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f\n", e - s }' \
            >>"$W/lane-$lane.seconds"
        if [ "$status" -eq 124 ]; then
            host_backtraces "$pid" "$log.backtraces"
            hang_place "$log.backtraces" >>"$log"
            status=$(hang_status "$log.backtraces")
            # A hang of the plug-in's keeps its core (one of jalv's or JACK's own has its backtraces).
            [ "$status" = 124 ] && core=$(host_dump_core "$pid" "$HOST_TEST-$$-hang-$lane-$i") &&
                echo "core kept: $core (jalv $(command -v jalv), plug-in $LV2_PATH)" >>"$log"
            kill -KILL "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        elif [ "$status" != 0 ] && never_joined "$log"; then
            status=no-client-host
        elif [ "$status" != 0 ]; then
            if core=$(host_save_core "$folder" "$HOST_TEST-$$-status-$status-$lane-$i"); then
                echo "core kept: $core (jalv $(command -v jalv), plug-in $LV2_PATH)" >>"$log"
            else
                echo "no core kept${HOST_CORE_NOTE:+: $HOST_CORE_NOTE}" >>"$log"
            fi
        fi
        echo "$status" >>"$W/lane-$lane.status"
        [ "$status" = 0 ] && rm -f "$log"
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
hung_host=$(cat "$W"/lane-*.status 2>/dev/null | grep -cx 124-host)
no_client=$(cat "$W"/lane-*.status 2>/dev/null | grep -cx no-client-host)
late=$(grep -c "was not finished" "$W/jackd.log")
slowest=$(cat "$W"/lane-*.seconds 2>/dev/null | sort -n | tail -n 1)
cores=$(cat "$W"/jalv-*-*.log 2>/dev/null | grep -c "^core kept: ")

for log in "$W"/jalv-*-*.log; do
    [ -f "$log" ] && host_log "$log"
    [ -f "$log.backtraces" ] && host_log_whole "$log.backtraces"
done
[ "$done_quits" -eq $((per_lane * lanes)) ] || host_fail "only $done_quits of $((per_lane * lanes)) quits were made"
# A hang in jalv or JACK alone does not fail the test, but is named and shown whole: JACK's client
# library kills its notification thread with an asynchronous cancel when a client closes, and when
# that thread is then connecting to another client (the lanes' clients come and go all the time) it
# dies holding the library's synchronisation mutex, on which jack_client_close then waits for ever.
# A jalv that never opened its JACK client never loaded the plug-in: named, not failed, as long as
# most quits did start (a server that takes no client at all fails the test).
[ $((clean + hung_host + no_client)) -eq "$done_quits" ] && [ $((2 * no_client)) -lt "$done_quits" ] ||
    host_fail "$((done_quits - clean)) of $done_quits quits were not clean: $aborted aborted (status 134), $hung hung in the plug-in," \
        "$hung_host hung in jalv or JACK with no frame of the plug-in, $no_client never opened a JACK client," \
        "statuses: $(cat "$W"/lane-*.status | sort | uniq -c | tr -s ' ' | paste -sd ';'), cores kept: $cores in $HOST_CORE_DIR"
host_failures=""
if [ "$hung_host" -gt 0 ]; then
    for log in "$W"/jalv-*-*.log.backtraces; do
        echo "--- $(basename "$log")"
        cat "$log"
    done
    host_failures=" hung-in-jalv-or-JACK=$hung_host (no frame of the plug-in; backtraces above)"
fi
[ "$no_client" -gt 0 ] && host_failures="$host_failures jalv-opened-no-JACK-client=$no_client (before loading the plug-in)"
echo "$HOST_TEST: PASS quits=$done_quits clean=$clean$host_failures slowest-clean-quit=${slowest:-none}s lanes=$lanes period=$period late-cycles=$late ($(host_elapsed))"
