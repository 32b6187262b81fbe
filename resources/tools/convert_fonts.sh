#!/usr/bin/env bash
# Regenerates resources/fonts/*.ttf and resources/fonts/OFL.txt from the Fontsource npm packages.
#
# Needs: npm (reaching the npm registry), tar, and woff2_decompress (Debian package "woff2").
# Usage: resources/tools/convert_fonts.sh [output folder]   (default: resources/fonts)
#
# Only the "latin" subset is taken: it is the package's base subset (Basic Latin, Latin-1 and
# common punctuation), which is all the interface draws. The packages ship WOFF2 only; the
# plug-in embeds TrueType, so each file is decompressed back to its TTF form unchanged.
set -euo pipefail

FREDOKA_PKG="@fontsource/fredoka@5.3.1"
SOFIA_PKG="@fontsource/sofia-sans@5.3.0"
# The static package has no variable font; its companion package ships the weight axis.
SOFIA_VARIABLE_PKG="@fontsource-variable/sofia-sans@5.3.0"

script_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out_dir="${1:-${script_dir}/../fonts}"
mkdir -p "${out_dir}"
out_dir="$(cd "${out_dir}" && pwd)"

for tool in npm tar woff2_decompress; do
    command -v "${tool}" >/dev/null || { echo "convert_fonts: ${tool} not found" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

# fetch PACKAGE DIR: downloads the package tarball (no install, no node_modules) and unpacks it.
fetch() {
    local pkg="$1" dir="$2" tarball
    mkdir -p "${work}/${dir}"
    tarball="$(cd "${work}" && npm pack --silent "${pkg}" | tail -n 1)"
    tar -xzf "${work}/${tarball}" -C "${work}/${dir}"
}

# convert DIR WOFF2_NAME TTF_NAME: woff2_decompress writes NAME.ttf beside NAME.woff2.
convert() {
    local dir="$1" name="$2" target="$3"
    local src="${work}/${dir}/package/files/${name}.woff2"
    [[ -f "${src}" ]] || { echo "convert_fonts: ${name}.woff2 missing from ${dir}" >&2; exit 1; }
    woff2_decompress "${src}"
    cp "${work}/${dir}/package/files/${name}.ttf" "${out_dir}/${target}"
    echo "${target} <- ${dir}/${name}.woff2"
}

fetch "${FREDOKA_PKG}" fredoka
fetch "${SOFIA_PKG}" sofia
fetch "${SOFIA_VARIABLE_PKG}" sofia-variable

convert fredoka fredoka-latin-400-normal Fredoka.ttf
convert sofia sofia-sans-latin-700-normal SofiaSans-Bold.ttf
convert sofia sofia-sans-latin-300-normal SofiaSans-Light.ttf
convert sofia sofia-sans-latin-400-normal SofiaSans-Regular.ttf
convert sofia-variable sofia-sans-latin-wght-normal SofiaSans.ttf

# Both families are under the SIL Open Font License 1.1; the licence travels with the fonts.
{
    echo "Fredoka.ttf"
    echo "=========================================================="
    cat "${work}/fredoka/package/LICENSE"
    echo
    echo
    echo "SofiaSans-Bold.ttf, SofiaSans-Light.ttf, SofiaSans-Regular.ttf, SofiaSans.ttf"
    echo "=========================================================="
    cat "${work}/sofia/package/LICENSE"
} > "${out_dir}/OFL.txt"
echo "OFL.txt <- LICENSE of both packages"
