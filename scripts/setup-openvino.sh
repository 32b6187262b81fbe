#!/usr/bin/env bash
# Installs the inference runtime the stem helper loads at run time: the C library of OpenVINO 2024.6
# with the core library, the IR reader, the CPU plug-in and the threading libraries they need, taken
# from the release's Python wheel (fetched with `pip download`, never installed into a Python).
#
#   /var/cache/tavik-sampler/openvino-2024.6.0.whl   the downloaded wheel
#   /var/cache/tavik-sampler/openvino-2024.6.0/      its libraries: the runtime the tests and
#                                                     benchmarks load (TAVIK_OPENVINO_RUNTIME_DIR)
#   /opt/tavik-sampler/OpenVINO/                     the product folder's copy, beside the helper
#
# Idempotent: a second run finds both folders complete and does nothing. Called by setup.sh.
set -euo pipefail

version=2024.6.0
cache_root=${TAVIK_OPENVINO_CACHE:-/var/cache/tavik-sampler}
runtime_dir="$cache_root/openvino-$version"
product_dir=${TAVIK_PRODUCT_FOLDER:-/opt/tavik-sampler}/OpenVINO
wheel="$cache_root/openvino-$version.whl"

# What the helper needs of the wheel's libs/ folder; the other devices' plug-ins and the other
# model formats' readers stay out.
libraries=(
  libopenvino_c.so.2460            # the C API the helper binds to
  libopenvino.so.2460              # the core library behind it
  libopenvino_ir_frontend.so.2460  # reads the model's xml and bin files
  libopenvino_intel_cpu_plugin.so  # the "CPU" device
  libtbb.so.12 libtbbmalloc.so.2 libtbbbind_2_5.so.3 libhwloc.so.15   # threading
)

complete() {   # folder
  local lib
  for lib in "${libraries[@]}"; do
    [ -f "$1/$lib" ] || return 1
  done
}

fail() {
  echo "setup-openvino: $*" >&2
  exit 1
}

if complete "$runtime_dir" && complete "$product_dir"; then
  echo "setup-openvino: runtime $version present"
  exit 0
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" install -d "$cache_root" "$product_dir"

if [ ! -f "$wheel" ]; then
  command -v python3 >/dev/null || fail "python3 is needed to fetch the OpenVINO $version wheel"
  download=$(mktemp -d)
  trap 'rm -rf "$download"' EXIT
  # The wheel's libraries do not depend on the Python it was built for: one fixed wheel for this
  # machine's architecture, whatever Python fetches it.
  if ! python3 -m pip download --quiet --no-deps --only-binary=:all: \
         --platform "manylinux2014_$(uname -m)" --python-version 3.11 --implementation cp --abi cp311 \
         --dest "$download" "openvino==$version" >"$download/log" 2>&1; then
    cat "$download/log" >&2
    fail "could not fetch the openvino==$version wheel from the Python package registry (pip download failed)"
  fi
  fetched=("$download"/openvino-"$version"-*.whl)
  [ -f "${fetched[0]}" ] || fail "pip download gave no openvino-$version wheel"
  "${as_root[@]}" install -m 644 "${fetched[0]}" "$wheel.part"
  "${as_root[@]}" mv "$wheel.part" "$wheel"
fi

# Unpack into a fresh folder and move it into place, so that a run stopped half-way leaves no
# half-filled runtime behind.
unpack=$(mktemp -d)
trap 'rm -rf "$unpack" "${download:-}"' EXIT
members=()
for lib in "${libraries[@]}"; do members+=("openvino/libs/$lib"); done
if ! python3 - "$wheel" "$unpack" "${members[@]}" <<'EOF'
import sys, zipfile, os
wheel, target, members = sys.argv[1], sys.argv[2], sys.argv[3:]
with zipfile.ZipFile(wheel) as archive:
    for member in members:
        with archive.open(member) as source, open(os.path.join(target, os.path.basename(member)), "wb") as out:
            out.write(source.read())
EOF
then
  rm -f "$wheel"
  fail "the cached wheel could not be unpacked (removed; run setup again to fetch it anew)"
fi
chmod 755 "$unpack"/*

"${as_root[@]}" rm -rf "$runtime_dir.part"
"${as_root[@]}" cp -r "$unpack" "$runtime_dir.part"
"${as_root[@]}" chmod 755 "$runtime_dir.part"
"${as_root[@]}" rm -rf "$runtime_dir"
"${as_root[@]}" mv "$runtime_dir.part" "$runtime_dir"

for lib in "${libraries[@]}"; do
  "${as_root[@]}" install -m 755 "$runtime_dir/$lib" "$product_dir/$lib"
done
echo "setup-openvino: runtime $version installed in $product_dir"
