#!/bin/bash
# The LV2 description in the built bundle validated against the installed LV2 vocabulary
# (lv2_validate from the LV2 development package, which runs sord_validate): passes only with no
# error at all. Warnings are printed and pass.
#
# Usage: lv2_validate_check.sh BUNDLE_DIR
# Prints the validator's summary line; exits 0 when it found no error.
set -u

bundle=${1:?usage: lv2_validate_check.sh BUNDLE_DIR}
for tool in lv2_validate sord_validate; do
    command -v "$tool" >/dev/null 2>&1 || { echo "lv2-validate: FAIL: $tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done
[ -f "$bundle/manifest.ttl" ] || { echo "lv2-validate: FAIL: no manifest.ttl in $bundle (build the TavikSampler_LV2 target first)"; exit 1; }

output=$(cd "$bundle" && lv2_validate ./*.ttl 2>&1)
status=$?
errors=$(echo "$output" | grep -c '^error:')
summary=$(echo "$output" | grep '^Found ' | tail -n 1)

if [ "$status" -ne 0 ] || [ "$errors" -ne 0 ]; then
    echo "$output"
    echo "lv2-validate: FAIL: ${summary:-the validator exited with status $status}"
    exit 1
fi
echo "lv2-validate: PASS: ${summary:-no summary}"
