#!/usr/bin/env bash
# Makes the stem separation's model from Demucs' htdemucs and installs it in the product folder:
#
#   scripts/make-stem-model.sh                      Demucs' pretrained htdemucs (downloaded once)
#   scripts/make-stem-model.sh --checkpoint FILE [--trust-checkpoint]
#                                                   a Demucs htdemucs checkpoint file (trusted: read
#                                                   with Python's full unpickler, which runs code the
#                                                   file names; only for a file you trust)
#   scripts/make-stem-model.sh --random-weights [--seed N]
#                                                   the same architecture with seeded random weights
#                                                   (separates nothing useful; for tests)
#   ... --out FOLDER                                into FOLDER instead of the product folder's ML
#   scripts/make-stem-model.sh --environment-only   only makes its Python environment (the stem
#                                                   model's tests run their own scripts in it)
#
# The model is htdemucs without its spectrogram, its inverse and the sum of its two branches, which
# the stem helper computes itself, converted by OpenVINO 2024.6 to its IR at the fixed shapes of one
# segment, in 32-bit float (scripts/stem-model/stem_model.py), which then runs it in OpenVINO between
# Demucs' own transforms on one segment and refuses it unless its sources are the checkpoint's own
# forward's within 1e-4 of their peak. Before it is installed, the stem helper separates a second of
# audio with it through the plug-in's own stem client (tavik-stem-check). htdemucs_fwd.xml and htdemucs_fwd.bin are then written under temporary names
# and renamed into place; a model that fails a step leaves the installed one as it was.
#
# It runs in a Python environment of its own, kept in /var/cache/tavik-sampler/stem-model-venv
# (TAVIK_STEM_MODEL_VENV): made on the first run, with every package pinned
# (scripts/stem-model/requirements.txt); later runs install nothing. The product folder is
# $TAVIK_PRODUCT_FOLDER or /opt/tavik-sampler; its OpenVINO folder must hold the stem helper
# (scripts/setup.sh installs the runtime, scripts/run.sh the helper). Writes into folders this user
# cannot write through sudo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

note() { echo "stem-model: $*"; }

fail() {
    echo "stem-model: $*" >&2
    exit 1
}

source_options=()
out=
environment_only=
while [ $# -gt 0 ]; do
    case $1 in
        --checkpoint)
            [ $# -ge 2 ] || usage
            [ -f "$2" ] || fail "no checkpoint file at $2"
            source_options+=(--checkpoint "$(cd "$(dirname "$2")" && pwd)/$(basename "$2")")
            shift 2 ;;
        --trust-checkpoint) source_options+=(--trust-checkpoint); shift ;;
        --random-weights) source_options+=(--random-weights); shift ;;
        --seed) [ $# -ge 2 ] || usage; source_options+=(--seed "$2"); shift 2 ;;
        --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
        --environment-only) environment_only=1; shift ;;
        *) usage ;;
    esac
done

product=${TAVIK_PRODUCT_FOLDER:-/opt/tavik-sampler}
out=${out:-$product/ML}
cache_root=${TAVIK_OPENVINO_CACHE:-/var/cache/tavik-sampler}
venv=${TAVIK_STEM_MODEL_VENV:-$cache_root/stem-model-venv}
openvino_version=2024.6.0
wheel=$cache_root/openvino-$openvino_version.whl
requirements=$root/scripts/stem-model/requirements.txt

# sudo for a folder (or the nearest existing parent of one) that this user cannot write.
as_writer() {   # folder command...
    local folder=$1
    shift
    while [ ! -e "$folder" ]; do folder=$(dirname "$folder"); done
    if [ -w "$folder" ]; then "$@"; else sudo "$@"; fi
}

#---------------------------------------------------------------------------------------------------
# What the check needs, found before the long steps.
[ -f "$wheel" ] || fail "no OpenVINO $openvino_version wheel at $wheel: scripts/setup.sh fetches it"

if [ -z "$environment_only" ]; then
    helper=$product/OpenVINO/TavikStemSeparation
    [ -f "$helper" ] || fail "no stem helper at $helper: scripts/setup.sh installs the runtime and scripts/run.sh the helper"

    check=${TAVIK_STEM_CHECK:-}
    if [ -z "$check" ]; then
        # The check program of this source tree, built as scripts/run.sh builds the plug-in.
        if [ ! -f "$root/build/CMakeCache.txt" ]; then
            cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
        fi
        cmake --build "$root/build" --target tavik_stem_check -j "${TAVIK_JOBS:-$(nproc)}"
        check=$root/build/tavik-stem-check
    fi
    [ -x "$check" ] || fail "no check program at $check"
fi

#---------------------------------------------------------------------------------------------------
# The Python environment: made once, with the pinned packages; a run that stopped half-way leaves no
# stamp, so the next one makes it again. One run at a time makes it.
stamp=$venv/tavik-installed
wanted="$(sha256sum <"$requirements" | cut -c1-64) openvino-$openvino_version"
lock=$cache_root/stem-model-venv.lock
as_writer "$cache_root" install -d "$cache_root"
[ -e "$lock" ] || as_writer "$cache_root" touch "$lock"
exec 9<"$lock"
flock 9

if [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
    needed_mb=6000
    free_mb=$(df --output=avail -BM "$cache_root" | tail -1 | tr -dc 0-9)
    [ "$free_mb" -ge "$needed_mb" ] ||
        fail "the Python environment needs about $needed_mb MB in $cache_root; $free_mb MB are free"
    note "making the Python environment in $venv (once): torch 2.5.1 (the registry's build, with the"
    note "CUDA libraries it is linked with; the CPU does the work), demucs 4.0.1 and their pinned"
    note "dependencies from the Python package registry, about 3 GB to download and 5.3 GB on disk,"
    note "and openvino $openvino_version from $wheel"

    # pip takes a wheel only under its full name, which the cached copy does not carry.
    wheel_name=$(python3 - "$wheel" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as wheel:
    info = next(name for name in wheel.namelist() if name.endswith(".dist-info/WHEEL"))
    fields = dict(line.split(": ", 1) for line in wheel.read(info).decode().splitlines() if ": " in line)
    name, version = info.split("/")[0][:-len(".dist-info")].rsplit("-", 1)
    build = "-" + fields["Build"] if "Build" in fields else ""
    print(f"{name}-{version}{build}-{fields['Tag']}.whl")
EOF
    )
    links=$(mktemp -d)
    trap 'rm -rf "$links"' EXIT
    ln -s "$wheel" "$links/$wheel_name"

    as_writer "$venv" /usr/bin/python3 -m venv --clear "$venv"
    as_writer "$venv" "$venv/bin/python" -m pip install --quiet --disable-pip-version-check --no-deps \
        --no-warn-script-location -r "$requirements" "$links/$wheel_name" ||
        fail "could not install the Python environment's packages (see pip's message above)"
    echo "$wanted" | as_writer "$venv" tee "$stamp" >/dev/null
fi
exec 9<&-
[ -z "$environment_only" ] || exit 0

#---------------------------------------------------------------------------------------------------
# Make the model in a private folder, check it there, then install it.
staging=$(mktemp -d "${TMPDIR:-/tmp}/tavik-stem-model.XXXXXX")
trap 'rm -rf "$staging" "${links:-}"' EXIT
mkdir "$staging/ML" "$staging/product"

"$venv/bin/python" "$root/scripts/stem-model/stem_model.py" "${source_options[@]}" --out "$staging/ML" ||
    fail "no model was made; nothing was installed"

# The check sees a product folder of its own: the installed helper and runtime, the new model.
ln -s "$product/OpenVINO" "$staging/product/OpenVINO"
ln -s "$staging/ML" "$staging/product/ML"
TAVIK_PRODUCT_FOLDER=$staging/product "$check" ||
    fail "the stem helper could not separate with the new model; nothing was installed"

as_writer "$out" install -d "$out"
for extension in bin xml; do
    as_writer "$out" install -m 644 "$staging/ML/htdemucs_fwd.$extension" "$out/.htdemucs_fwd.$extension.part"
done
for extension in bin xml; do
    as_writer "$out" mv -f "$out/.htdemucs_fwd.$extension.part" "$out/htdemucs_fwd.$extension"
done
note "installed htdemucs_fwd.xml and htdemucs_fwd.bin ($(du -cm "$out"/htdemucs_fwd.* | tail -1 | cut -f1) MB) in $out"
