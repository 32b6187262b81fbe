#!/usr/bin/env bash
# Sets up the machine, builds everything (plug-in, tests, benchmarks) and runs every test:
# the sanitizer suites first (AddressSanitizer+UBSan, ThreadSanitizer), then the full suite,
# including the real-host smoke tests (LV2 in jalv, VST3 in Ardour).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc)
generator=(-G Ninja)

sanitizer_run() {   # folder, sanitizer, label
    local folder=$1 sanitizer=$2 label=$3
    cmake -S . -B "$folder" "${generator[@]}" -DCMAKE_BUILD_TYPE=Sanitize -DTAVIK_SANITIZER="$sanitizer" >/dev/null
    cmake --build "$folder" --target test_suites -j "$jobs"
    (cd "$folder" && ctest -L "$label" --no-tests=ignore --output-on-failure -j "$jobs")
}

cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTAVIK_TEST_HOOKS=ON >/dev/null
cmake --build build -j "$jobs"

# The suppression lists let known reports of the framework and the system's codec libraries
# through; every other stops the run.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
LSAN_OPTIONS=suppressions="$PWD/scripts/lsan-suppressions.txt" \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions="$PWD/scripts/ubsan-suppressions.txt" \
    sanitizer_run build-asan address asan
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions="$PWD/scripts/tsan-suppressions.txt" \
    sanitizer_run build-tsan thread tsan

cd build
ctest --no-tests=error --output-on-failure -j "$jobs"
