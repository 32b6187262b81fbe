#!/usr/bin/env bash
# Sets up the machine, builds the plug-in and starts it.
# With a display: the Standalone application. Without one: a headless render, in which the LV2
# plug-in plays in jalv on a JACK server with the dummy backend and its output is recorded to
# build/headless-render.wav.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target TavikSampler_Standalone TavikSampler_LV2 -j "$(nproc)"

artefacts=build/TavikSampler_artefacts/Release
if [ -n "${DISPLAY:-}" ]; then
    exec "$artefacts/Standalone/Tavik Sampler"
fi

echo "No display: rendering headless (LV2 in jalv on a JACK dummy server)."
TAVIK_HOSTS_RECORDING="$PWD/build/headless-render.wav" bash tests/hosts/lv2_jalv_smoke.sh "$artefacts/LV2"
echo "Recorded: build/headless-render.wav"
