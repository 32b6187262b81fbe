#!/usr/bin/python3
"""Records JACK output ports for a while and checks that something was heard.

The recorder connects itself to the ports, says "recording" on its standard output once the
connections are made, and records SECONDS from then on: the graph's own seconds (the frames it
took), however slowly a busy machine runs the graph. Only a graph that runs no cycle for
HANG_SECONDS (120 by default) of wall time fails.

Usage: level_recorder.py --audio PORT... --seconds S --out WAV [--min-rms R] [--hang-seconds S]
Prints the recording's RMS and peak; exits 0 when the RMS is at least MIN_RMS and every sample is finite.

Runs under the system's interpreter, where Debian's python3-jack-client and python3-numpy live.
"""

import argparse
import sys
import threading

import jack
import numpy as np

from note_onset_recorder import wait_while_graph_runs, write_wav


def record(ports, seconds, hang_seconds):
    client = jack.Client("tavik_level_recorder", no_start_server=True)
    rate = client.samplerate
    total = int(seconds * rate)
    ins = [client.inports.register(f"in_{i + 1}") for i in range(len(ports))]
    blocks = [[] for _ in ins]
    state = {"frames": 0, "armed": False}
    done = threading.Event()

    @client.set_process_callback
    def process(frames):
        if not state["armed"] or done.is_set():
            return
        for port, kept in zip(ins, blocks):
            kept.append(port.get_array().copy())
        state["frames"] += frames
        if state["frames"] >= total:
            done.set()

    with client:
        for source, port in zip(ports, ins):
            client.connect(source, port)
        state["armed"] = True
        print("recording", flush=True)
        wait_while_graph_runs(done.is_set, lambda: state["frames"], hang_seconds)

    return rate, np.stack([np.concatenate(kept)[:total] for kept in blocks], axis=1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--audio", nargs="+", required=True)
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--out", required=True)
    parser.add_argument("--min-rms", type=float, default=0.0)
    parser.add_argument("--hang-seconds", type=float, default=120.0)
    args = parser.parse_args()

    rate, audio = record(args.audio, args.seconds, args.hang_seconds)
    write_wav(args.out, rate, audio)
    rms = float(np.sqrt(np.mean(audio.astype(np.float64) ** 2)))
    peak = float(np.abs(audio).max(initial=0.0))
    print(f"rms={rms:.6f} peak={peak:.6f}")
    failures = []
    if not np.all(np.isfinite(audio)):
        failures.append("non-finite samples")
    if rms < args.min_rms:
        failures.append(f"RMS {rms:.6f} below the minimum {args.min_rms}")
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
