#!/bin/bash
# LV2 smoke test in a real host: jalv runs the plug-in on a private JACK server (dummy backend, no
# sound card), jack_midiseq plays note 60 once a second and jack_rec records the stereo output.
# Checks that jalv found the plug-in by its URI, registered its ports (two audio outputs, one MIDI
# input and nothing else), kept the JACK graph running for the whole recording (it has its full
# length), wrote only finite samples at least MIN_RMS loud, stayed alive, and exits with status 0 when
# its input closes.
#
# Usage: lv2_jalv_smoke.sh BUNDLE_DIR [MIN_RMS [URI]]
#   BUNDLE_DIR  the .lv2 bundle, or a folder holding it
#   MIN_RMS     lowest acceptable RMS of the recording (default 0)
#   URI         the plug-in's URI (default the released one)
# With TAVIK_HOSTS_RECORDING set, the recording is also copied to that path.
# Prints one summary line; exits 0 when every check passed.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/host_common.sh"

bundle_arg=${1:?usage: lv2_jalv_smoke.sh BUNDLE_DIR [MIN_RMS [URI]]}
min_rms=${2:-0}
uri=${3:-https://kelvarine-dsp.invalid/plugins/tavik-sampler}
rate=48000
period=512
seconds=3
client=tavik
sequencer=tavik_notes

host_begin lv2-jalv-smoke
host_require lv2ls jackd jack_wait jack_lsp jack_connect jack_midiseq jack_rec jalv python3 timeout
W=$HOST_WORK

[ -d "$bundle_arg" ] || host_fail "no such folder: $bundle_arg (build the TavikSampler_LV2 target first)"
host_lv2_path "$bundle_arg"
timeout "$HOST_HANG_SECONDS" lv2ls 2>/dev/null | grep -qxF "$uri" || host_fail "no plug-in with URI $uri under $bundle_arg"

host_start_jack "$rate" "$period"

host_start_jalv "$client" "$uri"
jalv_pid=$JALV_PID
ports=$JALV_PORTS
audio_out=$(host_port_count "$ports" out audio)
midi_in=$(host_port_count "$ports" in midi)
all_ports=$(echo "$ports" | grep -c .)
[ "$audio_out" -eq 2 ] && [ "$midi_in" -eq 1 ] && [ "$all_ports" -eq 3 ] ||
    host_fail "jalv registered unexpected ports: $(echo "$ports" | tr '\n' ';')"
midi_port=$JALV_MIDI_PORT
out_ports=("${JALV_OUT_PORTS[@]}")

host_spawn notes "$W/midiseq.log" jack_midiseq "$sequencer" "$rate" 0 60 $((rate / 2))
host_poll "$HOST_HANG_SECONDS" sh -c "jack_lsp 2>/dev/null | grep -qxF '$sequencer:out'" || host_fail "jack_midiseq registered no port"
timeout "$HOST_HANG_SECONDS" jack_connect "$sequencer:out" "$midi_port" || host_fail "could not connect the notes to $midi_port"

host_log "$W/jack_rec.log"
# jack_rec stops after the frames of its duration (the graph's own seconds); the wall clock only
# guards against a hang.
timeout $((seconds + HOST_HANG_SECONDS)) jack_rec -f "$W/out.wav" -d "$seconds" -b 32 "${out_ports[@]}" >"$W/jack_rec.log" 2>&1 7>&- ||
    host_fail "jack_rec failed or ran for $((seconds + HOST_HANG_SECONDS)) s (the guard against a hang)"
host_alive "$jalv_pid" || host_fail "jalv died while playing"
timeout "$HOST_HANG_SECONDS" jack_lsp -c "$midi_port" 2>/dev/null | grep -qF "$sequencer:out" || host_fail "the notes were disconnected"
grep -qi 'zombif' "$W/jackd.log" && host_fail "the JACK server zombified a client"
# Cycles in which the plug-in's client had not finished in time: reported, not failed, as a loaded
# machine without realtime scheduling causes them too.
late=$(grep -c "client = $client was not finished" "$W/jackd.log")

host_quit_jalv "$jalv_pid"

frames=$((seconds * rate))
wav=$(python3 "$HOST_HERE/wav_check.py" --channels 2 --min-frames "$frames" --max-frames $((frames + period)) \
    --min-rms "$min_rms" "$W/out.wav")
wav_status=$?
[ "$wav_status" -eq 0 ] || host_fail "recording: $(echo "$wav" | sed 's/^FAIL: //' | paste -sd ';')"

[ -n "${TAVIK_HOSTS_RECORDING:-}" ] && cp "$W/out.wav" "$TAVIK_HOSTS_RECORDING"

echo "$HOST_TEST: PASS uri=$uri ports=${audio_out}xaudio-out+${midi_in}xmidi-in $wav late-cycles=$late" \
    "jalv-exit=0 ($(host_elapsed))"
