# Shared pieces of the real-host smoke tests; sourced, not run.
#
# Every long-running process goes through host_spawn so that host_cleanup (the EXIT trap) can stop
# it, newest first, even when a check fails half-way. Every wait is bounded. Set TAVIK_HOSTS_KEEP=1
# to keep the work folder (logs, recordings) for a look after the run.

HOST_PIDS=()
HOST_NAMES=()
HOST_STOP_SIGNALS=()
HOST_WORK=""
HOST_TEST=""
HOST_LOGS=()
HOST_WHOLE_LOGS=()
HOST_START=$(date +%s.%N)
HOST_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The tests judge what the hosts rendered by the hosts' own clocks (the frames a backend processed,
# the frames a recorder took), never by how much wall time passed, which a busy machine stretches.
# A wait on the wall clock only guards against a hang, and lasts this long (TAVIK_HOSTS_HANG_SECONDS).
HOST_HANG_SECONDS=${TAVIK_HOSTS_HANG_SECONDS:-120}

# host_begin TEST_NAME: a fresh work folder that also serves as HOME and XDG folders, so nothing the
# host or the plug-in writes (settings, caches, session folders in ~/Documents, the sound server
# client's runtime folder, else made in /tmp) lands in the real home or the shared temporary folder,
# and as the product folder (TAVIK_PRODUCT_FOLDER, left empty), so the plug-in finds none
# of the components installed on the machine (/opt/tavik-sampler). No display: the framework
# takes ":0" when DISPLAY is unset, so DISPLAY names one that no X server serves.
host_begin() {
    HOST_TEST=$1
    HOST_WORK=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX") || { echo "$1: FAIL: no work folder"; exit 1; }
    trap host_cleanup EXIT
    trap 'exit 130' INT TERM
    mkdir -p "$HOST_WORK"/{home,config,cache,data} && mkdir -m 700 "$HOST_WORK/run"
    export HOME="$HOST_WORK/home" XDG_CONFIG_HOME="$HOST_WORK/config" XDG_CACHE_HOME="$HOST_WORK/cache" \
        XDG_DATA_HOME="$HOST_WORK/data" XDG_RUNTIME_DIR="$HOST_WORK/run" \
        TAVIK_PRODUCT_FOLDER="$HOST_WORK/product"
    unset WAYLAND_DISPLAY
    local display=4000
    while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
    export DISPLAY=":$display"
}

# host_spawn NAME LOG COMMAND...: starts COMMAND in the background with its output in LOG and its
# input from HOST_SPAWN_STDIN (default /dev/null). Descriptors 6 to 9 (the JACK lock and the tests'
# own pipes) are not passed on, so a long-lived child never holds open a pipe that the test means to
# close, nor the lock after the test. HOST_SPAWN_STOP_SIGNAL (default TERM) is the signal that asks
# it to end at cleanup: INT for the Standalone application, whose clean quit answers SIGINT alone.
host_spawn() {
    local name=$1 log=$2
    shift 2
    "$@" <"${HOST_SPAWN_STDIN:-/dev/null}" >"$log" 2>&1 6>&- 7>&- 8>&- 9>&- &
    HOST_PIDS+=($!)
    HOST_NAMES+=("$name")
    HOST_LOGS+=("$log")
    HOST_STOP_SIGNALS+=("${HOST_SPAWN_STOP_SIGNAL:-TERM}")
}

host_pid() {
    local i
    for i in "${!HOST_NAMES[@]}"; do
        [ "${HOST_NAMES[$i]}" = "$1" ] && { echo "${HOST_PIDS[$i]}"; return 0; }
    done
    return 1
}

# host_require TOOL...: fails naming every tool that is not installed.
host_require() {
    local missing=() tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    [ ${#missing[@]} -eq 0 ] || host_fail "not installed: ${missing[*]} (scripts/setup.sh installs them)"
}

host_alive() { kill -0 "$1" 2>/dev/null; }

# host_wait_exit PID SECONDS: waits at most SECONDS for PID to end; returns its exit status, or 124
# if it is still running.
host_wait_exit() {
    local pid=$1 ticks=$(( $2 * 10 )) i
    for ((i = 0; i < ticks; i++)); do
        host_alive "$pid" || break
        sleep 0.1
    done
    host_alive "$pid" && return 124
    wait "$pid" 2>/dev/null
}

# host_stop PID [SIGNAL]: SIGNAL (default TERM), then SIGKILL if it has not ended within the hang
# guard. A busy machine takes a while to end a process. A client that dies without closing leaves a
# synchronous JACK server waiting for it until the server's own timeout, so a server is often killed
# in the end: host_start_jack reuses its names so that JACK takes the dead server's place back.
host_stop() {
    local pid=$1
    if host_alive "$pid"; then
        kill -"${2:-TERM}" "$pid" 2>/dev/null
        host_wait_exit "$pid" "$HOST_HANG_SECONDS"
        [ $? -eq 124 ] && kill -KILL "$pid" 2>/dev/null
    fi
    wait "$pid" 2>/dev/null
    return 0
}

# host_poll SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds or SECONDS have passed
# on the wall clock (however long each run of COMMAND takes).
host_poll() {
    local deadline=$((SECONDS + $1))
    shift
    while [ "$SECONDS" -lt "$deadline" ]; do
        "$@" && return 0
        sleep 0.1
    done
    "$@"
}

host_elapsed() { awk -v s="$HOST_START" -v e="$(date +%s.%N)" 'BEGIN{printf "%.1fs", e - s}'; }

# host_fail MESSAGE: prints the verdict and the end of every log, then exits (the trap cleans up).
host_fail() {
    local log
    echo "$HOST_TEST: FAIL: $* (after $(host_elapsed))"
    for log in "${HOST_LOGS[@]}"; do
        [ -s "$log" ] || continue
        echo "--- last lines of $(basename "$log")"
        tail -n 15 "$log"
    done
    for log in "${HOST_WHOLE_LOGS[@]}"; do
        [ -s "$log" ] || continue
        echo "--- $(basename "$log")"
        cat "$log"
    done
    exit 1
}

host_log() { HOST_LOGS+=("$1"); }

# host_log_whole FILE: printed whole when the test fails (backtraces, where the end alone says little).
host_log_whole() { HOST_WHOLE_LOGS+=("$1"); }

# host_backtraces PID FILE: every thread's backtrace of PID, a process that does not end, written to
# FILE before the process is killed, then where each library was loaded (to place frames of a
# library without symbols) and one line per thread naming the shared objects its frames run in
# (thread_libraries.py), so that a script can tell whose code a hang is in.
host_backtraces() {
    local pid=$1 file=$2
    if ! command -v gdb >/dev/null 2>&1; then
        echo "no backtraces of $pid: gdb is not installed (scripts/setup.sh installs it)" >"$file"
        return 0
    fi
    {
        echo "backtraces of process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)), which did not end:"
        timeout 120 gdb -p "$pid" -batch -nx -ex "set pagination off" -ex "thread apply all bt" \
            -ex "info sharedlibrary" -x "$HOST_HERE/thread_libraries.py"
    } >"$file" 2>&1
}

# host_dump_core PID NAME: gdb writes the core of PID, a process that does not end, to
# HOST_CORE_DIR/NAME.core before it is killed, and prints that path (nothing when it could not).
host_dump_core() {
    local core="$HOST_CORE_DIR/$2.core"
    command -v gdb >/dev/null 2>&1 && mkdir -p "$HOST_CORE_DIR" || return 1
    timeout 120 gdb -p "$1" -batch -nx -ex "gcore $core" >/dev/null 2>&1
    [ -s "$core" ] && echo "$core"
}

# Core dumps of a host that fails are kept, in HOST_CORE_DIR (TAVIK_HOSTS_CORE_DIR, else
# tavik-host-cores in the temporary folder), which outlives the work folder. host_keep_cores lets
# what this shell starts dump core; with the system's usual pattern ("core", relative) the core
# lands in the process's working folder, from where host_save_core moves it. HOST_CORE_NOTE says
# where cores go when the system sends them elsewhere (a handler, or an absolute folder).
HOST_CORE_DIR=${TAVIK_HOSTS_CORE_DIR:-${TMPDIR:-/tmp}/tavik-host-cores}
HOST_CORE_NOTE=""
host_keep_cores() {
    ulimit -c unlimited 2>/dev/null || ulimit -c "$(ulimit -H -c)" 2>/dev/null
    local pattern
    pattern=$(cat /proc/sys/kernel/core_pattern 2>/dev/null)
    case "$pattern" in
        "|"*) HOST_CORE_NOTE="cores go to the system's handler ($pattern)" ;;
        /*)   HOST_CORE_NOTE="cores go to ${pattern%/*}" ;;
        "")   HOST_CORE_NOTE="the system keeps no cores" ;;
    esac
    [ "$(ulimit -c)" = 0 ] && HOST_CORE_NOTE="core dumps are limited to 0 bytes here"
}

# host_save_core FOLDER NAME: moves the core a failed process left in FOLDER (its working folder)
# to HOST_CORE_DIR/NAME.core and prints that path; nothing when it left none.
host_save_core() {
    local folder=$1 name=$2 core
    for core in "$folder"/core "$folder"/core.*; do
        [ -f "$core" ] || continue
        mkdir -p "$HOST_CORE_DIR" && mv "$core" "$HOST_CORE_DIR/$name.core" && echo "$HOST_CORE_DIR/$name.core"
        return 0
    done
    return 1
}

# host_client_ports CLIENT: "name direction type" for each port of a JACK client.
host_client_ports() {
    timeout "$HOST_HANG_SECONDS" jack_lsp -p -t 2>/dev/null | awk -v c="$1:" '
        /^[^\t]/ { name = (index($0, c) == 1) ? $0 : ""; dir = ""; next }
        name != "" && /properties:/ { dir = ($0 ~ /input/) ? "in" : "out"; next }
        name != "" && dir != "" { type = ($0 ~ /midi/) ? "midi" : ($0 ~ /audio/) ? "audio" : "other"
                                  print name, dir, type; name = "" }'
}

# host_port_count PORTS DIRECTION TYPE
host_port_count() { echo "$1" | awk -v d="$2" -v t="$3" '$2 == d && $3 == t' | wc -l; }

# host_start_jack RATE PERIOD [async]: a private JACK server with the dummy backend (no sound card),
# for this test alone. It runs synchronously: each cycle waits until every client has finished it
# (the hang guard at most), so a busy machine slows the server's clock but never makes a client miss
# a cycle, and what a recorder takes is what the clients rendered, in the server's own frames.
# "async" keeps the server's usual mode, where a client late on a busy machine misses cycles, for a
# test about what happens then.
host_start_jack() {
    local mode=(-S -t $((HOST_HANG_SECONDS * 1000)))
    [ "${3:-}" = async ] && mode=()
    host_lock_jack
    export JACK_DEFAULT_SERVER JACK_NO_START_SERVER=1 JACK_NO_AUDIO_RESERVATION=1
    JACK_DEFAULT_SERVER=$(host_free_jack_name) || host_fail "a JACK server of this user answers under each of its names"
    host_spawn jackd "$HOST_WORK/jackd.log" jackd --no-realtime "${mode[@]}" -n "$JACK_DEFAULT_SERVER" -d dummy -r "$1" -p "$2"
    host_poll "$HOST_HANG_SECONDS" host_jack_answers_or_ended
    host_alive "$(host_pid jackd)" && timeout 10 jack_wait -w -t 1 >/dev/null 2>&1 || host_fail "the JACK server did not start"
}

# host_free_jack_name: the first of this user's few server names under which no server answers.
# JACK's server registry, shared by the whole machine, has eight places, and a server that did not
# end cleanly keeps its place until a server of the same name starts: with names of their own, every
# killed server would hold a place for good, and after eight no server would start. The JACK lock
# leaves one test at a time choosing; a server that still answers is one a killed test left behind.
host_free_jack_name() {
    local slot name
    for slot in 0 1 2; do
        name="tavik-tests-$(id -u)-$slot"
        [ "$(JACK_DEFAULT_SERVER=$name timeout 10 jack_wait -c 2>/dev/null)" = "not running" ] && { echo "$name"; return 0; }
    done
    return 1
}

# host_jack_answers_or_ended: the test's JACK server answers, or it has ended (and never will).
host_jack_answers_or_ended() { ! host_alive "$(host_pid jackd)" || timeout 10 jack_wait -w -t 1 >/dev/null 2>&1; }

# host_lock_jack: waits until no other test on this machine uses JACK, and holds that until this one
# ends (descriptor 6, closed for every spawned child). JACK names a client's socket by the client's
# name alone, not by its server's, so two clients of one name opening at the same moment break each
# other's connection even on two private servers ("Cannot connect to client name = ..." in the
# loser's server log). The tests' names repeat between tests (jalv's "tavik", the Standalone's own,
# the framework's device probe "JuceJackDummy"); ctest's resource lock keeps one run's tests apart,
# this keeps apart those of runs side by side (two checkouts, label loops). A test waits its turn
# behind the other runs' tests for up to four minutes, within every host test's time limit (beside
# three other runs on a loaded machine, one waited more than the 90 s it used to have).
host_lock_jack() {
    local dir="${TMPDIR:-/tmp}/tavik-host-locks-$(id -u)"
    mkdir -p -m 700 "$dir" 2>/dev/null
    [ -d "$dir" ] && [ ! -L "$dir" ] && [ -O "$dir" ] || host_fail "no private lock folder: $dir"
    exec 6>>"$dir/jack.lock"
    flock -w 240 6 || host_fail "another test run kept JACK for 240 s"
}

# host_start_jalv CLIENT JALV_ARGUMENTS...: jalv named CLIENT, reading its commands from a pipe whose
# only writer is descriptor 7 (closing it makes jalv quit cleanly). Waits until the plug-in's two audio
# outputs and its MIDI input are up, then sets JALV_PID, JALV_PORTS ("name direction type" lines),
# JALV_MIDI_PORT and JALV_OUT_PORTS (an array, sorted).
host_start_jalv() {
    local client=$1
    shift
    mkfifo "$HOST_WORK/jalv.stdin"
    exec 7<>"$HOST_WORK/jalv.stdin"
    HOST_SPAWN_STDIN="$HOST_WORK/jalv.stdin" host_spawn jalv "$HOST_WORK/jalv.log" jalv -x -n "$client" "$@"
    JALV_PID=$(host_pid jalv)
    host_poll "$HOST_HANG_SECONDS" host_jalv_ports_up "$client"
    host_alive "$JALV_PID" || host_fail "jalv ended while loading the plug-in"
    JALV_PORTS=$(host_client_ports "$client")
    JALV_MIDI_PORT=$(echo "$JALV_PORTS" | awk '$2 == "in" && $3 == "midi" { print $1 }')
    read -r -a JALV_OUT_PORTS <<<"$(echo "$JALV_PORTS" | awk '$2 == "out" && $3 == "audio" { print $1 }' | sort | tr '\n' ' ')"
}

host_jalv_ports_up() {
    host_alive "$JALV_PID" || return 0
    local ports
    ports=$(host_client_ports "$1")
    [ "$(host_port_count "$ports" out audio)" -ge 2 ] && [ "$(host_port_count "$ports" in midi)" -ge 1 ]
}

# host_lv2_path BUNDLE_DIR: only our bundle on the LV2 search path, so nothing else installed on the
# machine can be picked up.
host_lv2_path() {
    local b
    mkdir -p "$HOST_WORK/lv2"
    if [ -f "$1/manifest.ttl" ]; then
        ln -s "$(readlink -f "$1")" "$HOST_WORK/lv2/"
    else
        for b in "$1"/*.lv2; do
            [ -f "$b/manifest.ttl" ] && ln -s "$(readlink -f "$b")" "$HOST_WORK/lv2/"
        done
    fi
    export LV2_PATH="$HOST_WORK/lv2"
}

# host_use_bundle BUNDLE_DIR URI: our bundle alone on the LV2 search path (host_lv2_path), failing
# unless it holds the plug-in with that URI.
host_use_bundle() {
    [ -d "$1" ] || host_fail "no such folder: $1 (build the TavikSampler_LV2 target first)"
    host_lv2_path "$1"
    timeout "$HOST_HANG_SECONDS" lv2ls 2>/dev/null | grep -qxF "$2" || host_fail "no plug-in with URI $2 under $1"
}

host_cleanup() {
    local status=$? i
    trap - EXIT INT TERM
    for ((i = ${#HOST_PIDS[@]} - 1; i >= 0; i--)); do
        host_stop "${HOST_PIDS[$i]}" "${HOST_STOP_SIGNALS[$i]}"
    done
    if [ -n "$HOST_WORK" ]; then
        if [ "${TAVIK_HOSTS_KEEP:-0}" = 1 ]; then
            echo "$HOST_TEST: work folder kept: $HOST_WORK"
        else
            rm -rf "$HOST_WORK"
        fi
    fi
    exit "$status"
}

# host_quit_jalv PID: closes jalv's command pipe (descriptor 7) so that it quits while the server
# still runs, and fails unless it ends with status 0 within ten seconds. (JACK's client library ends
# the process thread with an asynchronous cancel then, which may land inside the plug-in's render;
# the plug-in holds it off there, see lv2_jalv_quit_while_rendering.sh.)
host_quit_jalv() {
    local status
    exec 7>&-
    host_wait_exit "$1" 10
    status=$?
    [ "$status" -eq 124 ] && host_fail "jalv did not quit within 10 s of its input closing"
    [ "$status" -eq 0 ] || host_fail "jalv exited with status $status"
}

# host_write_demo_state WRITER URI: the demo session made by the demo state writer: a generated drum
# loop in $HOST_WORK/music (outside HOME, where a user's own files would be) and a saved state in
# $HOST_WORK/state whose first track points at it.
host_write_demo_state() {
    local writer=$1 uri=$2
    [ -x "$writer" ] || host_fail "no state writer at $writer (build the demo_state_writer target first)"
    mkdir -p "$HOST_WORK/music"
    host_log "$HOST_WORK/writer.log"
    "$writer" --loop "$HOST_WORK/music/demo-loop.wav" --state-dir "$HOST_WORK/state" --uri "$uri" \
        >"$HOST_WORK/writer.log" 2>&1 || host_fail "the state writer failed"
}

# host_keep_recording FILE: copies the recording to TAVIK_HOSTS_RECORDING when that is set.
host_keep_recording() {
    [ -z "${TAVIK_HOSTS_RECORDING:-}" ] || cp "$1" "$TAVIK_HOSTS_RECORDING"
}
