#!/usr/bin/env bash
# Builds the coverage-guided fuzz targets (clang, libFuzzer, ASan+UBSan) in build-libfuzzer and runs
# each over a corpus seeded from the deterministic fuzzers' seeds:
#
#   scripts/libfuzzer.sh [RUNS]     RUNS executions per target (default 100000)
#
# Not part of CI: the deterministic fuzzers run there (see tests/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100000}

# The framework's recommended warnings for clang reach further than for GCC, which the sources are
# kept clean for: here they stay warnings.
CC=clang CXX=clang++ cmake -S . -B build-libfuzzer -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DTAVIK_LIBFUZZER=ON \
    -DTAVIK_WARNINGS_AS_ERRORS=OFF >/dev/null
cmake --build build-libfuzzer -j 4 --target import_reader_fuzz state_reader_fuzz capture_frame_fuzz stem_cache_reader_fuzz

# Seeds: the deterministic fuzzers write theirs (built in the normal build folder, as scripts/test.sh
# configures it).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVIK_TEST_HOOKS=ON >/dev/null
cmake --build build -j 4 --target import_fuzzer state_fuzzer capture_frame_fuzzer stem_cache_fuzzer >/dev/null
corpus=build-libfuzzer/corpus
findings=build-libfuzzer/findings
mkdir -p "$corpus/import" "$corpus/state" "$corpus/capture" "$corpus/stem" "$findings"
build/tests/fuzz/import_fuzzer --write-seeds "$corpus/import" >/dev/null
build/tests/fuzz/state_fuzzer --write-seeds "$corpus/state" >/dev/null
build/tests/fuzz/capture_frame_fuzzer --write-seeds "$corpus/capture" >/dev/null
build/tests/fuzz/stem_cache_fuzzer --write-seeds "$corpus/stem" >/dev/null

export ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/scripts/lsan-suppressions.txt"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions="$PWD/scripts/ubsan-suppressions.txt"
for target in import_reader_fuzz state_reader_fuzz capture_frame_fuzz stem_cache_reader_fuzz; do
    kind=${target%%_*}
    # The state target restores into one model kept across inputs, so most inputs end holding more
    # than they found; libFuzzer's check after each input would run each such input twice and scan
    # the heap. LeakSanitizer still checks the whole run when the target exits.
    leaks=()
    [[ $kind == state ]] && leaks=(-detect_leaks=0)
    build-libfuzzer/tests/fuzz/libfuzzer/$target "${leaks[@]}" -runs="$runs" -max_len=262144 -timeout=30 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/$kind-" "$corpus/$kind"
done
