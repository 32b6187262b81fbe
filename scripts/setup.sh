#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the real-host smoke tests use.
# Idempotent: packages already present are skipped. Quiet unless something fails.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git ccache mold
  # framework and the libraries its modules link
  juce-modules-source libasound2-dev libjack-jackd2-dev libcurl4-openssl-dev
  libfreetype-dev libfontconfig1-dev libx11-dev libxcomposite-dev libxcursor-dev
  libxext-dev libxinerama-dev libxrandr-dev libxrender-dev libgl-dev
  libflac-dev libvorbis-dev libogg-dev zlib1g-dev libopusfile-dev libmpg123-dev
  # the Opus export's encoder
  libopusenc-dev
  # the reel frames' JPEG encoder (libjpeg-turbo)
  libjpeg62-turbo-dev
  # external encoders the exports call
  lame ffmpeg
  # tools that read exported files and archives back in the export tests
  flac unzip
  # tests and benchmarks; clang and its runtimes for the libFuzzer targets
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # the stem conversions' resampler (also a reference in the import benchmark)
  libsoxr-dev
  # profiling the benchmarks (perf record / perf report)
  linux-perf
  # reference stretcher and resampler the benchmarks compare against
  librubberband-dev libsamplerate0-dev
  # reference onset detector the onset benchmark compares against
  libaubio-dev
  # the onset analysis's transform
  libfftw3-dev
  # encoders that make the import tests' audio files
  opus-tools vorbis-tools
  # real hosts and their tools
  jackd2 jalv lilv-utils ardour sox python3 python3-jack-client python3-numpy
  # backtraces of a host that hangs, kept in the failing test's log
  gdb
  # CPU hogs for a test run on a busy machine on purpose (TAVIK_TEST_LOAD)
  stress-ng
  # the LV2 description's validator (lv2_validate) and the Turtle checker it calls (sord_validate)
  lv2-dev sordi
  # a display for window tests: the server, a window manager, a settings manager, xprop/xwininfo
  # to watch them, and xdotool and the test extension's library to click and type in them as a
  # person would
  xvfb openbox xsettingsd x11-utils xdotool libxtst-dev
  # the clipboard reader that checks what the plug-in put on the X clipboard
  xclip
  # font conversion for the embedded resources
  woff2
  # the stem tests' model-building environment (a virtual environment under the build folder) and
  # the fetch of the inference runtime's wheel (setup-openvino.sh)
  python3-venv python3-pip
  # the capture helper's sound server client, and a private server with test players for its tests
  libpulse-dev pulseaudio pulseaudio-utils
  # the same tests on PipeWire's PulseAudio server, with its session manager
  pipewire pipewire-pulse wireplumber
)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo -E)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
  log=$(mktemp)
  if ! { "${as_root[@]}" apt-get update -qq && \
         "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "setup: apt-get failed" >&2
    exit 1
  fi
  rm -f "$log"
fi
echo "setup: all packages present"

# The stem helper's inference runtime, from the Python package registry.
bash "$(dirname "$0")/setup-openvino.sh"
