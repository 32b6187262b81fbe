#!/bin/bash
# Unloading the LV2 right after closing an editor whose web request hangs: plugin_unload_host (our
# own small LV2 host) serves a loopback advertisement service that never answers, opens the editor
# on the virtual display this script is run on (tests/support/with-display.sh), then closes the
# editor, ends the instance and unloads the binary, several times over. Passes when it never
# crashes and no thread and no child process of the plug-in is left once an instance has ended. A
# host that crashes or hangs keeps its core (host_common.sh: TAVIK_HOSTS_CORE_DIR).
#
# Usage: lv2_unload_after_editor.sh BUNDLE_DIR HOST_PROGRAM URI PRODUCT_NAME [ROUNDS]
# Prints the host's summary line; exits 0 when every check passed.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/host_common.sh"

[ $# -ge 4 ] || { echo "usage: lv2_unload_after_editor.sh BUNDLE_DIR HOST_PROGRAM URI PRODUCT_NAME [ROUNDS]"; exit 2; }
bundle=$1 program=$2 uri=$3 product=$4 rounds=${5:-3}
display=${DISPLAY:?run through tests/support/with-display.sh}

host_begin lv2-unload-after-editor
export DISPLAY=$display
W=$HOST_WORK

[ -d "$bundle" ] || host_fail "no such folder: $bundle (build the TavikSampler_LV2 target first)"
[ -x "$program" ] || host_fail "no host program at $program (build the plugin_unload_host target first)"
binary=$(cd "$bundle" && ls -- *.so 2>/dev/null | head -n 1)
[ -n "$binary" ] || host_fail "no binary in $bundle"

# The plug-in reads its settings from the private home host_begin made.
settings="$XDG_CONFIG_HOME/$product/$product.settings"
mkdir -p "$(dirname "$settings")"

# A round takes about a second; a soak of many rounds gets the time it needs.
limit=$((120 + 2 * rounds))
host_keep_cores
mkdir -p "$W/cwd"
host_log "$W/host.log"
(cd "$W/cwd" && exec "$program" "$bundle" "$binary" "$uri" "$settings" "$rounds") >"$W/host.log" 2>&1 &
pid=$!
host_wait_exit "$pid" "$limit"
status=$?
summary=$(grep '^plugin-unload:' "$W/host.log" | tail -n 1)
if [ "$status" -eq 124 ]; then
    host_backtraces "$pid" "$W/host.backtraces"
    host_log_whole "$W/host.backtraces"
    core=$(host_dump_core "$pid" "$HOST_TEST-$$-hang")
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    host_fail "the host did not finish within $limit s${core:+ (core kept: $core)}"
fi
if [ "$status" -ne 0 ]; then
    core=$(host_save_core "$W/cwd" "$HOST_TEST-$$-status-$status")
    host_fail "the host exited with status $status: ${summary:-no summary}${core:+ (core kept: $core)}${HOST_CORE_NOTE:+ ($HOST_CORE_NOTE)}"
fi
echo "$HOST_TEST: ${summary#plugin-unload: } ($(host_elapsed))"
