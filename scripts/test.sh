#!/usr/bin/env bash
# Sets up the machine, builds everything (plug-in, tests, benchmarks) and runs every test:
# the sanitizer suites first (AddressSanitizer+UBSan, ThreadSanitizer), then the stem model's test,
# then the full suite, including the real-host smoke tests (LV2 in jalv, VST3 in Ardour). Prints how
# long each stage took, as it ends and once more, all together, when the run ends (also when a
# stage fails).
#
# TAVIK_TEST_LOAD=1 runs it on a busy machine on purpose, loaded as real builds beside it would load
# it: after the set-up, stress-ng's CPU hogs (TAVIK_TEST_LOAD_PER_CORE per core, 3 by default) run
# beside every stage, and memory-bandwidth, cache and disk workers start and stop in phases of
# TAVIK_TEST_LOAD_PHASE seconds (60 by default), all at the tests' own priority, until the run ends.
#
# The sanitizer suites run what the sanitizers can find (memory faults, undefined behaviour,
# races): their builds leave out the picture review sheets and run soak loops for a few rounds;
# the full suite runs every test, each loop at its full count.
set -euo pipefail
cd "$(dirname "$0")/.."

# TAVIK_JOBS limits the builds' parallel jobs (default: every core). The test runs keep twice as
# many tests going (TAVIK_TEST_JOBS): many of them wait on something (a window settling, a host or
# a helper starting, a child process), and at one test a core the cores idled a third of the run.
jobs=${TAVIK_JOBS:-$(nproc)}
test_jobs=${TAVIK_TEST_JOBS:-$((2 * jobs))}
# Every build stops at a warning in our own code, so that none goes unseen.
configure_options=(-G Ninja -DTAVIK_WARNINGS_AS_ERRORS=ON)
stage_times=()
run_start=$SECONDS

minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

load_pid=""
phases_pid=""
load_folder=""
load_average() { cut -d ' ' -f 1-3 /proc/loadavg; }

stage_summary() {
    local status=$? line
    stop_load
    echo "test.sh: stage times ($jobs cores, $test_jobs tests at a time${load_pid:+, with $load_workers CPU hogs and phased memory and disk workers})"
    for line in "${stage_times[@]}"; do echo "  $line"; done
    echo "  total $(minutes $((SECONDS - run_start)))$([ "$status" -eq 0 ] || echo " (failed)")"
}
trap stage_summary EXIT

# start_load: stress-ng's CPU hogs and the phased workers in the background (TAVIK_TEST_LOAD),
# ended by stop_load.
start_load() {
    command -v stress-ng >/dev/null || { echo "test.sh: TAVIK_TEST_LOAD needs stress-ng (scripts/setup.sh installs it)"; exit 1; }
    load_workers=$(($(nproc) * ${TAVIK_TEST_LOAD_PER_CORE:-3}))
    load_folder=$(mktemp -d "${TMPDIR:-/tmp}/tavik-test-load.XXXXXX")
    stress-ng --cpu "$load_workers" --quiet &
    load_pid=$!
    load_phases "${TAVIK_TEST_LOAD_PHASE:-60}" &
    phases_pid=$!
    echo "test.sh: $load_workers CPU hogs run beside the stages (stress-ng, process $load_pid), and memory," \
        "cache and disk workers in phases (process $phases_pid, disk files under $load_folder)"
}

# load_phases SECONDS: what other builds add to the hogs, one phase after another and round again:
# memory bandwidth (a linker's or a big compile's pages), the caches thrashed, the disk written
# (objects, archives), memory and disk together, then a pause, as builds start and end. The
# disk workers write at most 256 MB each, into the run's private folder. Ended by a TERM, which
# ends the phase's workers with it.
load_phases() {
    local seconds=$1 quarter=$(( ($(nproc) + 3) / 4 )) phase=0 worker=""
    trap '[ -z "$worker" ] || { kill -TERM "$worker" 2>/dev/null; wait "$worker" 2>/dev/null; }; exit 0' TERM
    local memory=(--vm "$quarter" --vm-bytes 384M) disk=(--hdd "$quarter" --hdd-bytes 256M --temp-path "$load_folder")
    while true; do
        case $((phase % 5)) in
            0) stress-ng "${memory[@]}" --timeout "${seconds}s" --quiet & ;;
            1) stress-ng --cache "$quarter" --timeout "${seconds}s" --quiet & ;;
            2) stress-ng "${disk[@]}" --timeout "${seconds}s" --quiet & ;;
            3) stress-ng "${memory[@]}" "${disk[@]}" --timeout "${seconds}s" --quiet & ;;
            4) sleep "$seconds" & ;;
        esac
        worker=$!
        wait "$worker" || true
        worker=""
        phase=$((phase + 1))
    done
}

# stop_load: ends the hogs and the phases by their parents' process ids (stress-ng ends its workers
# with it), then removes the disk workers' folder.
stop_load() {
    [ -n "$load_pid" ] || return 0
    kill -TERM "$load_pid" "$phases_pid" 2>/dev/null || true
    wait "$load_pid" "$phases_pid" 2>/dev/null || true
    rm -rf -- "$load_folder"
    echo "test.sh: CPU hogs and phased workers ended (load average $(load_average))"
}

# stage NAME COMMAND...: runs COMMAND and notes how long it took. (Inside it errexit is off, so the
# stages chain their steps with &&.)
stage() {
    local name=$1 start=$SECONDS status=0
    shift
    echo "test.sh: stage $name"
    "$@" || status=$?
    stage_times+=("$(printf '%-18s' "$name") $(minutes $((SECONDS - start)))$([ "$status" -eq 0 ] || echo " (failed)")  load $(load_average)")
    echo "test.sh: stage $name took $(minutes $((SECONDS - start))) (load average $(load_average))"
    return "$status"
}

sanitizer_build() {   # folder, sanitizer
    cmake -S . -B "$1" "${configure_options[@]}" -DCMAKE_BUILD_TYPE=Sanitize -DTAVIK_SANITIZER="$2" >/dev/null &&
        cmake --build "$1" --target test_suites -j "$jobs"
}

label_run() {   # folder, label
    (cd "$1" && ctest -L "$2" --no-tests=ignore --output-on-failure -j "$test_jobs")
}

release_build() {
    cmake -S . -B build "${configure_options[@]}" -DCMAKE_BUILD_TYPE=Release -DTAVIK_TEST_HOOKS=ON >/dev/null &&
        cmake --build build -j "$jobs"
}

stage setup bash scripts/setup.sh
[ "${TAVIK_TEST_LOAD:-0}" = 1 ] && start_load
stage release-build release_build

# The suppression lists let known reports of the framework and the system's codec libraries
# through; every other stops the run.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions="$PWD/scripts/lsan-suppressions.txt"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions="$PWD/scripts/ubsan-suppressions.txt"
stage asan-build sanitizer_build build-asan address
stage asan-tests label_run build-asan asan
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$PWD/scripts/tsan-suppressions.txt"
stage tsan-build sanitizer_build build-tsan thread
stage tsan-tests label_run build-tsan tsan
unset TSAN_OPTIONS

# The stem model that scripts/make-stem-model.sh makes from Demucs' htdemucs, against Demucs' own
# separation: a Release test only (tests/stem_model), in a stage of its own because its first run
# also makes the model maker's Python environment (torch, a few GB).
stage stem-model label_run build stem_model

full_run() { (cd build && ctest --no-tests=error --output-on-failure -LE stem_model -j "$test_jobs"); }
stage full-tests full_run
