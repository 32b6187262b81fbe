#!/bin/bash
# VST3 smoke test in a real host: Ardour's VST3 scanner indexes the bundle, then Ardour's headless
# Lua session runner (dummy backend, no sound card, no display) plays notes into the instrument on a
# MIDI track and records its output in real time on an armed audio track (ardour/tavik_record.lua).
# Checks what the scanner reports (an instrument with no audio input, a stereo output, one MIDI
# input, no MIDI output), that the session ran in real time with the plug-in, stopped its engine
# before leaving, and that the recording has the expected length, only finite samples and at least
# MIN_RMS level.
#
# Usage: vst3_ardour_smoke.sh BUNDLE [MIN_RMS [NAME]]
#   BUNDLE   the .vst3 bundle, or any folder inside it
#   MIN_RMS  lowest acceptable RMS of the recording (default 0)
#   NAME     the plug-in's name (default the released one)
# Prints one summary line; exits 0 when every check passed.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/host_common.sh"

bundle=${1:?usage: vst3_ardour_smoke.sh BUNDLE [MIN_RMS [NAME]]}
min_rms=${2:-0}
name=${3:-Tavik Sampler}
rate=48000
seconds=3
ardour_lib=/usr/lib/ardour7

host_begin vst3-ardour-smoke
host_require python3 timeout
W=$HOST_WORK

[ -e "$bundle" ] || host_fail "no such folder: $bundle (build the TavikSampler_VST3 target first)"
bundle=$(readlink -f "$bundle")
while [ "$bundle" != / ] && [[ "$bundle" != *.vst3 ]]; do bundle=$(dirname "$bundle"); done
[ -d "$bundle" ] && [[ "$bundle" == *.vst3 ]] || host_fail "no .vst3 bundle at ${1}"
for tool in luasession ardour-vst3-scanner; do
    [ -x "$ardour_lib/$tool" ] || host_fail "Ardour 7 is not installed (no $ardour_lib/$tool; scripts/setup.sh installs it)"
done

export LD_LIBRARY_PATH="$ardour_lib" ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH="$ardour_lib" \
    VAMP_PATH="$ardour_lib/vamp" ARDOUR_DATA_PATH="$HOST_HERE/ardour/data:/usr/share/ardour7"

# Ardour finds VST3 bundles in ~/.vst3 and reads what the scanner cached about them.
mkdir -p "$HOME/.vst3"
ln -s "$bundle" "$HOME/.vst3/"
host_log "$W/scanner.log"
timeout -k 5 60 "$ardour_lib/ardour-vst3-scanner" -v -f "$HOME/.vst3/$(basename "$bundle")" >"$W/scanner.log" 2>&1 ||
    host_fail "the VST3 scanner failed on $bundle"
cache=$(find "$XDG_CACHE_HOME" -name '*.v3i' | head -n 1)
[ -n "$cache" ] || host_fail "the VST3 scanner wrote no cache file"

# uid, category, n_inputs, n_outputs, n_aux_inputs, n_aux_outputs, n_midi_inputs, n_midi_outputs (tab separated)
scanned=$(python3 - "$cache" "$name" <<'EOF'
import sys
import xml.etree.ElementTree as ET
for info in ET.parse(sys.argv[1]).getroot().iter("VST3Info"):
    if info.get("name") == sys.argv[2]:
        keys = ("uid", "category", "n_inputs", "n_outputs", "n_aux_inputs", "n_aux_outputs",
                "n_midi_inputs", "n_midi_outputs")
        print("\t".join(info.get(k) or "?" for k in keys))
EOF
)
IFS=$'\t' read -r uid category audio_in audio_out aux_in aux_out midi_in midi_out <<<"$scanned"
[ -n "${uid:-}" ] || host_fail "the scanner found no plug-in named '$name' in the bundle"
[[ "|$category|" == *"|Instrument|"* ]] || host_fail "the scanner reports category '$category', not an instrument"
[ "$audio_in/$audio_out/$aux_in/$aux_out/$midi_in/$midi_out" = "0/2/0/0/1/0" ] ||
    host_fail "the scanner reports audio in/out $audio_in/$audio_out, aux in/out $aux_in/$aux_out," \
        "MIDI in/out $midi_in/$midi_out; expected 0/2, 0/0, 1/0"

host_log "$W/luasession.log"
TAVIK_PLUGIN_ID=$uid TAVIK_PLUGIN_NAME=$name TAVIK_SESSION_DIR="$W/session" TAVIK_SECONDS=$seconds \
    timeout -k 5 120 "$ardour_lib/luasession" "$HOST_HERE/ardour/tavik_record.lua" >"$W/luasession.log" 2>&1 </dev/null
session_status=$?
report() { sed -n "s/^tavik: $1[[:space:]]*//p" "$W/luasession.log" | head -n 1; }
[ "$session_status" -eq 124 ] && host_fail "the Ardour session timed out"
[ "$(report result)" = ok ] || host_fail "the Ardour session failed: $(report error)"
[ "$session_status" -eq 0 ] || host_fail "luasession exited with status $session_status"
[ "$(report engine_stop)" = 0 ] || host_fail "the audio engine did not stop cleanly: '$(report engine_stop)'"
ports=$(report plugin)
[[ "$ports" == *"audio_in=0 midi_in=1 audio_out=2 midi_out=0" ]] || host_fail "Ardour sees the plug-in as: $ports"

# The transport must have kept pace with the clock with the plug-in in the graph, and the recording
# must cover at least the measured roll and not much more.
rolled=$(report rolled | sed -n 's/.*samples=\([0-9]*\).*/\1/p')
[ -n "$rolled" ] || host_fail "the session reported no roll"
[ "$rolled" -ge $((seconds * rate * 8 / 10)) ] || host_fail "the transport rolled only $rolled samples in $seconds s"

mapfile -t wavs < <(find "$W/session/interchange" -path '*/audiofiles/*.wav' | sort)
[ "${#wavs[@]}" -eq 2 ] || host_fail "expected two recorded files (left, right), found ${#wavs[@]}"
wav=$(python3 "$HOST_HERE/wav_check.py" --channels 2 --min-frames "$rolled" --max-frames $((rolled + 2 * rate)) \
    --min-rms "$min_rms" "${wavs[@]}")
wav_status=$?
[ "$wav_status" -eq 0 ] || host_fail "recording: $(echo "$wav" | sed 's/^FAIL: //' | paste -sd ';')"

echo "$HOST_TEST: PASS uid=$uid category=$category scanner-io=audio:$audio_in/$audio_out,midi:$midi_in/$midi_out" \
    "rolled=$rolled $wav engine-stop=0 ($(host_elapsed))"
