#!/bin/bash
# VST3 smoke test in a real host: Ardour's VST3 scanner indexes the bundle, then Ardour's headless
# Lua session runner (dummy backend, no sound card, no display) plays notes into the instrument on a
# MIDI track and records its output in real time on an armed audio track (ardour/tavik_record.lua).
# Checks what the scanner reports (an instrument with no audio input, a stereo output, one MIDI
# input, no MIDI output), that the transport rolled the take's length by its own clock with the
# plug-in in the graph (however slowly a busy machine let the backend run), that the runner then
# closed the session, unloaded the plug-in and exited cleanly (its own ending, never an exit from
# the script while the session's threads still work), and that the recording has the expected
# length, only finite samples and at least MIN_RMS level.
#
# With a STATE_WRITER it is the restore test: the session is built and saved as above; the demo
# session (a drum loop on the instrument's first track) is put in the saved session as the
# instrument's state, as Ardour stores it; the session is opened in a new runner, the restored
# instrument plays and is recorded, the session is saved and closed by Ardour itself, and opened once
# more: both takes of the restored instrument must be at least MIN_RMS loud and as loud as each
# other within a factor of two (the same chops).
#
# MODE "conformance" restores the demo session at the host rate and block size that TAVIK_HOST_RATE
# and TAVIK_HOST_PERIOD choose (48000 and the backend's default otherwise) and checks the restored
# take with chop_take_check.py: one sound per note of the generator, each in time, at the
# loop's speed. MODE "state" is the conformance take with the session saved a second into it, while
# the notes sound (Ardour gets the instrument's state then): the take is checked as above, and the
# state Ardour got must be the demo session's (it names the loop). Setting a state while playing is
# left out: Ardour 7.3's preset load blocks for good when a plug-in answers the new state with a
# parameter-values-changed restart, as the framework's VST3 wrapper does.
#
# Usage: vst3_ardour_smoke.sh BUNDLE [MIN_RMS [NAME [STATE_WRITER [MODE]]]]
#   BUNDLE        the .vst3 bundle, or any folder inside it
#   MIN_RMS       lowest acceptable RMS of the recording (default 0)
#   NAME          the plug-in's name (default the released one)
#   STATE_WRITER  the demo_state_writer program (the restore test)
#   MODE          restore (default), conformance or state
# Prints one summary line; exits 0 when every check passed.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/host_common.sh"

bundle=${1:?usage: vst3_ardour_smoke.sh BUNDLE [MIN_RMS [NAME]]}
min_rms=${2:-0}
name=${3:-Tavik Sampler}
writer=${4:-}
mode=${5:-restore}
rate=${TAVIK_HOST_RATE:-48000}
period=${TAVIK_HOST_PERIOD:-0}
seconds=3
ardour_lib=/usr/lib/ardour7

if [ -n "$writer" ]; then host_begin "vst3-ardour-$mode"; else host_begin vst3-ardour-smoke; fi
host_require python3 timeout
W=$HOST_WORK
host_keep_cores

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

report() { sed -n "s/^tavik: $1[[:space:]]*//p" "$W/luasession-$take.log" | head -n 1; }

# take NAME MIN_RMS [VARIABLE=VALUE...]: one run of the session runner (its environment extended by
# the given variables) that records a take; checks it and sets take_wav (its measurements),
# take_rms and take_files (its two recorded files).
take() {
    take=$1 take_min_rms=$2
    shift 2
    local before status rolled wav wavs=()
    before=$(find "$W/session/interchange" -path '*/audiofiles/*.wav' 2>/dev/null | sort)
    host_log "$W/luasession-$take.log"
    # Each take runs in a folder of its own, where a crash leaves its core; a runner that hangs
    # (in the session's teardown too) is ended with SIGQUIT, which leaves one as well.
    mkdir -p "$W/cwd-$take"
    (cd "$W/cwd-$take" && exec env TAVIK_PLUGIN_ID="$uid" TAVIK_PLUGIN_NAME="$name" TAVIK_SESSION_DIR="$W/session" \
        TAVIK_SECONDS=$seconds TAVIK_RATE="$rate" TAVIK_PERIOD="$period" TAVIK_HANG_SECONDS="$HOST_HANG_SECONDS" "$@" \
        timeout -s QUIT -k 5 $((2 * HOST_HANG_SECONDS)) "$ardour_lib/luasession" "$HOST_HERE/ardour/tavik_record.lua") \
        >"$W/luasession-$take.log" 2>&1 </dev/null
    status=$?
    local core=""
    [ "$status" -ne 0 ] && core=$(host_save_core "$W/cwd-$take" "$HOST_TEST-$$-$take-status-$status")
    [ "$status" -eq 124 ] && host_fail "the Ardour session ($take) hung: it ran for $((2 * HOST_HANG_SECONDS)) s${core:+ (core kept: $core)}"
    [ "$(report result)" = ok ] || host_fail "the Ardour session ($take) failed: $(report error)${core:+ (core kept: $core)}"
    [ "$status" -eq 0 ] || host_fail "luasession ($take) exited with status $status${core:+ (core kept: $core, luasession $ardour_lib/luasession)}"

    # The transport's own clock (the samples the backend processed) must have run the take's whole
    # length with the plug-in in the graph, and the recording must cover at least that roll and not
    # much more.
    rolled=$(report rolled | sed -n 's/.*samples=\([0-9]*\).*/\1/p')
    [ -n "$rolled" ] || host_fail "the session ($take) reported no roll"
    [ "$rolled" -ge $((seconds * rate)) ] ||
        host_fail "the transport's clock ($take) rolled only $rolled of the take's $((seconds * rate)) samples"

    mapfile -t wavs < <(comm -13 <(echo "$before") <(find "$W/session/interchange" -path '*/audiofiles/*.wav' | sort) | grep .)
    [ "${#wavs[@]}" -eq 2 ] || host_fail "expected two recorded files (left, right) in $take, found ${#wavs[@]}"
    wav=$(python3 "$HOST_HERE/wav_check.py" --channels 2 --min-frames "$rolled" --max-frames $((rolled + 2 * rate)) \
        --min-rms "$take_min_rms" "${wavs[@]}")
    [ $? -eq 0 ] || host_fail "recording ($take): $(echo "$wav" | sed 's/^FAIL: //' | paste -sd ';')"
    take_wav="rolled=$rolled written-after=$(report rolled | sed -n 's/.*written_after=\([0-9.]*s\).*/\1/p') $wav"
    take_rms=$(echo "$wav" | sed -n 's/.*rms=\([0-9.]*\).*/\1/p')
    take_files=("${wavs[@]}")
}

# chop_take SKIP_SECONDS: chop_take_check.py on the last take, leaving out its first SKIP_SECONDS;
# sets chops (its measurements). The system's interpreter has the numbers package.
chop_take() {
    chops=$(/usr/bin/python3 "$HOST_HERE/chop_take_check.py" --loop "$W/music/demo-loop.wav" --skip-seconds "$1" \
        "${take_files[@]}")
    [ $? -eq 0 ] || host_fail "chops ($take): $(echo "$chops" | paste -sd ';')"
}

if [ -z "$writer" ]; then
    take smoke "$min_rms"
    ports=$(report plugin)
    [[ "$ports" == *"audio_in=0 midi_in=1 audio_out=2 midi_out=0" ]] || host_fail "Ardour sees the plug-in as: $ports"
    echo "$HOST_TEST: PASS uid=$uid category=$category scanner-io=audio:$audio_in/$audio_out,midi:$midi_in/$midi_out" \
        "$take_wav ($(host_elapsed))"
    exit 0
fi

# The restore: the demo state, as a VST3 state stream, replaces what the saved session holds for
# the instrument (the loop lives outside HOME, where a user's own files would).
[ -x "$writer" ] || host_fail "no state writer at $writer (build the demo_state_writer target first)"
mkdir -p "$W/music"
host_log "$W/writer.log"
"$writer" --loop "$W/music/demo-loop.wav" --state-dir "$W/state" --uri unused --vst3-preset "$W/demo.vstpreset" \
    --class-id "$uid" >"$W/writer.log" 2>&1 || host_fail "the state writer failed"
# How long the restored instrument may take to bring its audio back: a guard against a hang.
ready_timeout=${TAVIK_RESTORE_READY_TIMEOUT:-$HOST_HANG_SECONDS}
take built 0

# session_chunk put|has: puts the demo state in the saved session as the instrument's state, or
# checks that the state Ardour saved for it since is a new one (not the one put) naming the demo loop.
session_chunk() {
    python3 - "$1" "$W/session/tavik.ardour" "$uid" "$W/demo.vstpreset" "$W/music/demo-loop.wav" <<'EOF'
import base64, sys
import xml.etree.ElementTree as ET
action, path, uid, preset, loop = sys.argv[1:]
tree = ET.parse(path)
chunks = [p.find("vst3/chunk") for p in tree.iter("Processor") if p.get("unique-id") == uid]
if len(chunks) != 1 or chunks[0] is None:
    sys.exit(1)
if action == "has":
    saved = base64.b64decode(chunks[0].text or "")
    sys.exit(0 if loop.encode() in saved and saved != open(preset, "rb").read() else 1)
chunks[0].text = base64.b64encode(open(preset, "rb").read()).decode()
tree.write(path, encoding="UTF-8", xml_declaration=True)
EOF
}

session_chunk put || host_fail "the saved session holds no state of the instrument"
[ "$mode" = restore ] || seconds=4
[ "$mode" = state ] && save_rolling=1 || save_rolling=0
take restored "$min_rms" TAVIK_REOPEN=1 TAVIK_READY_TIMEOUT="$ready_timeout" TAVIK_SAVE_WHILE_ROLLING=$save_rolling
restored_wav="$take_wav ready-$(report ready)" restored_rms=$take_rms
if [ "$mode" != restore ]; then
    chop_take 0
    if [ "$mode" = state ]; then
        [ -n "$(report state_got)" ] || host_fail "the session was not saved while rolling"
        session_chunk has || host_fail "the state Ardour got while playing does not name the demo loop"
    fi
    echo "$HOST_TEST: PASS rate=$rate $(report engine) $(report state_got) $restored_wav; $chops ($(host_elapsed))"
    exit 0
fi
take reopened "$min_rms" TAVIK_REOPEN=1 TAVIK_READY_TIMEOUT="$ready_timeout"
take_wav="$take_wav ready-$(report ready)"
awk -v a="$restored_rms" -v b="$take_rms" 'BEGIN { exit !(a > 0 && b > 0 && a / b <= 2 && b / a <= 2) }' ||
    host_fail "the reopened session played at RMS $take_rms, the restored one at $restored_rms"
echo "$HOST_TEST: PASS uid=$uid restored: $restored_wav; reopened: $take_wav ($(host_elapsed))"
