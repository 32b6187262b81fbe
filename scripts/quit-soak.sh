#!/usr/bin/env bash
# The quit loops at soak length, outside CI (whose runs make 100 jalv quits and 3 unload rounds):
# jalv quits QUITS times while the plug-in renders, and at the same time the unload host makes
# ROUNDS rounds of editor, instance and library, over the Release build in build/ (configured with
# -DTAVIK_TEST_HOOKS=ON; build TavikSampler_LV2, demo_state_writer, plugin_unload_host and, for the
# load, the fuzzers and the view tests first). With LOAD=1 the import and state fuzzers and the view
# tests (ctest -L views, over and over) run beside them until both loops are done, as a busy machine
# would. A failure keeps its core (TAVIK_HOSTS_CORE_DIR, see tests/hosts/host_common.sh).
#
# Usage: scripts/quit-soak.sh [QUITS [ROUNDS]]     (defaults: 1000 1000)
# Prints each loop's summary line; exits 0 when both passed.
set -uo pipefail
cd "$(dirname "$0")/.."

quits=${1:-1000} rounds=${2:-1000}
build=$PWD/build
uri=https://kelvarine-dsp.invalid/plugins/tavik-sampler
bundle=$(ls -d "$build"/TavikSampler_artefacts/Release/LV2/*.lv2 2>/dev/null | head -n 1)
product=$(basename "${bundle%.lv2}")
[ -d "$bundle" ] || { echo "quit-soak: no LV2 bundle under $build (build TavikSampler_LV2 first)"; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tavik-quit-soak.XXXXXX")
load_pids=()
stop_load() {
    local pid
    for pid in "${load_pids[@]}"; do kill -TERM "$pid" 2>/dev/null; done
    for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null; done
    load_pids=()
}
# The logs stay when anything failed (the loops' own and the load's).
trap 'stop_load; [ "${keep_logs:-0}" = 1 ] && echo "quit-soak: logs kept in $work" || rm -rf "$work"' EXIT

if [ "${LOAD:-0}" = 1 ]; then
    # Long enough for both loops; stopped when they are done.
    "$build/tests/fuzz/import_fuzzer" --seconds 7200 >"$work/import_fuzzer.log" 2>&1 &
    load_pids+=($!)
    "$build/tests/fuzz/state_fuzzer" --seconds 7200 >"$work/state_fuzzer.log" 2>&1 &
    load_pids+=($!)
    (
        cd "$build" || exit 1
        child=""
        trap '[ -n "$child" ] && kill -TERM "$child" 2>/dev/null; exit 0' TERM
        while true; do
            ctest -L views >>"$work/views.log" 2>&1 &
            child=$!
            wait "$child"
        done
    ) &
    load_pids+=($!)
    echo "quit-soak: load beside the loops: import and state fuzzers, ctest -L views (one at a time), repeated"
fi

started=$(date +%s)
bash tests/hosts/lv2_jalv_quit_while_rendering.sh "$bundle" "$build/tests/hosts/demo_state_writer" "$uri" "$quits" 4 \
    >"$work/jalv.log" 2>&1 &
jalv_loop=$!
tests/support/with-display.sh bash tests/hosts/lv2_unload_after_editor.sh "$bundle" "$build/tests/hosts/plugin_unload_host" \
    "$uri" "$product" "$rounds" >"$work/unload.log" 2>&1 &
unload_loop=$!

wait "$jalv_loop"; jalv_status=$?
wait "$unload_loop"; unload_status=$?
stop_load

for log in jalv unload; do
    if grep -q ": PASS" "$work/$log.log"; then
        grep ": PASS" "$work/$log.log" | tail -n 1
    else
        echo "--- $log loop failed:"
        tail -n 40 "$work/$log.log"
    fi
done
if [ "${LOAD:-0}" = 1 ]; then
    echo "quit-soak: view test runs beside the loops: $(grep -c "tests failed out of" "$work/views.log") finished," \
        "$(grep "tests failed out of" "$work/views.log" | grep -vc " 0 tests failed") with a failure"
    echo "quit-soak: import fuzzer: $(tail -n 1 "$work/import_fuzzer.log" | cut -c1-120)"
    echo "quit-soak: state fuzzer: $(tail -n 1 "$work/state_fuzzer.log" | cut -c1-120)"
fi
echo "quit-soak: $(( $(date +%s) - started )) s"
[ "$jalv_status" = 0 ] && [ "$unload_status" = 0 ] && ! grep "tests failed out of" "$work/views.log" 2>/dev/null | grep -vq " 0 tests failed" ||
    keep_logs=1
[ "$jalv_status" = 0 ] && [ "$unload_status" = 0 ]
