#!/bin/bash
# The metronome in a real host: a test build of the plug-in (TAVIK_TEST_HOOKS) starts its metronome
# at BPM when TAVIK_TEST_METRONOME_BPM is set; jalv runs it on a private JACK server (dummy backend,
# no sound card) and a recorder takes the stereo output. The recording must hold audible clicks at
# the set tempo, each within 2 ms of its expected time, with the accent on every fourth, the same in
# both channels. Only the cycles the JACK graph ran in time are judged (metronome_recorder.py); when
# the machine drops cycles around nearly every beat for half a minute, nothing can be, and the test
# is skipped (status 77) with the counts.
#
# Usage: lv2_jalv_metronome.sh BUNDLE_DIR [BPM [URI]]
# With TAVIK_HOSTS_RECORDING set, the recording is also copied to that path.
# Prints one line per click and a summary line; exits 0 when every check passed.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/host_common.sh"

bundle_arg=${1:?usage: lv2_jalv_metronome.sh BUNDLE_DIR [BPM [URI]]}
bpm=${2:-100}
uri=${3:-https://kelvarine-dsp.invalid/plugins/tavik-sampler}
rate=48000 period=512 seconds=6 max_seconds=30 client=tavik

host_begin lv2-jalv-metronome
host_require lv2ls jackd jack_wait jack_lsp jalv timeout
/usr/bin/python3 -c 'import jack, numpy' 2>/dev/null || host_fail "python3-jack-client or python3-numpy missing (scripts/setup.sh installs them)"
W=$HOST_WORK

[ -d "$bundle_arg" ] || host_fail "no such folder: $bundle_arg (build the TavikSampler_LV2 target first)"
host_lv2_path "$bundle_arg"
timeout "$HOST_HANG_SECONDS" lv2ls 2>/dev/null | grep -qxF "$uri" || host_fail "no plug-in with URI $uri under $bundle_arg"

host_start_jack "$rate" "$period"

export TAVIK_TEST_METRONOME_BPM=$bpm
host_start_jalv "$client" "$uri"
jalv_pid=$JALV_PID
out_ports=("${JALV_OUT_PORTS[@]}")

host_log "$W/recorder.log"
timeout $((max_seconds + 2 * HOST_HANG_SECONDS)) /usr/bin/python3 "$HOST_HERE/metronome_recorder.py" --audio "${out_ports[@]}" \
    --bpm "$bpm" --seconds "$seconds" --max-seconds "$max_seconds" --out "$W/out.wav" --tolerance-ms 2 \
    --hang-seconds "$HOST_HANG_SECONDS" >"$W/recorder.log" 2>&1
recorded=$?
cat "$W/recorder.log"
host_alive "$jalv_pid" || host_fail "jalv died while playing"
if [ "$recorded" -eq 77 ]; then
    host_quit_jalv "$jalv_pid"
    echo "$HOST_TEST: SKIP $(grep '^NOT JUDGED' "$W/recorder.log" | sed 's/^NOT JUDGED: //') ($(host_elapsed))"
    exit 77
fi
[ "$recorded" -eq 0 ] || host_fail "clicks: $(grep '^FAIL' "$W/recorder.log" | sed 's/^FAIL: //' | paste -sd ';')"
late=$(grep -c "client = $client was not finished" "$W/jackd.log")

host_quit_jalv "$jalv_pid"
host_keep_recording "$W/out.wav"

echo "$HOST_TEST: PASS $(tail -n 1 "$W/recorder.log") late-cycles=$late ($(host_elapsed))"
