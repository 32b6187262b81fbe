#!/usr/bin/env bash
# Runs a test program against a private JACK server with the dummy backend (no sound card), on the
# virtual display with-display.sh started: JACK_DEFAULT_SERVER names the server for the program.
#
# Usage: run_with_jack.sh PROGRAM [ARGUMENTS...]
set -u
display=$DISPLAY

source "$(dirname "$0")/../hosts/host_common.sh"
host_begin "session"
export DISPLAY=$display
host_require jackd jack_wait
host_start_jack 48000 256

"$@"
