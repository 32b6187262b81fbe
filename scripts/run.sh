#!/usr/bin/env bash
# Sets up the machine, builds the plug-in and starts it.
# With a display: the Standalone application. Without one: a headless demo, in which jalv (on a JACK
# server with the dummy backend) restores a saved session whose first track holds a generated drum
# loop, MIDI notes play its chops, and the output is recorded to build/headless-render.wav.
set -euo pipefail
cd "$(dirname "$0")/.."

# TAVIK_JOBS limits the build's parallel jobs (default: every core).
jobs=${TAVIK_JOBS:-$(nproc)}

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target TavikSampler_Standalone TavikSampler_LV2 demo_state_writer tavik-audio-capture tavik_stem_separation -j "$jobs"

# External Record starts its capture helper from the product folder.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" install -d /opt/tavik-sampler
"${as_root[@]}" ln -sfn "$PWD/build/tavik-audio-capture" "/opt/tavik-sampler/Tavik Audio Capture"
# Stem separation starts its helper from the runtime's folder (setup put the runtime there). The
# helper loads the runtime from the folder its executable is in, with links resolved, so it is
# copied there rather than linked.
"${as_root[@]}" install -d /opt/tavik-sampler/OpenVINO
"${as_root[@]}" install -m 0755 build/TavikStemSeparation /opt/tavik-sampler/OpenVINO/TavikStemSeparation

artefacts=build/TavikSampler_artefacts/Release
if [ -n "${DISPLAY:-}" ]; then
    exec "$artefacts/Standalone/Tavik Sampler"
fi

echo "No display: a saved session with a drum loop restored in jalv, its chops played from MIDI."
TAVIK_HOSTS_RECORDING="$PWD/build/headless-render.wav" \
    bash tests/hosts/lv2_jalv_restore.sh "$artefacts/LV2" build/tests/hosts/demo_state_writer
echo "Recorded: $PWD/build/headless-render.wav (six seconds of chops 1 to 4, over and over)"
