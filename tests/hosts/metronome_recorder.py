#!/usr/bin/python3
"""Records the plug-in's metronome from JACK and checks that its clicks come at the set tempo, each
within a tolerance of its expected time, with the accent on every fourth.

A click is a short sine burst; its onset is the first sample above THRESHOLD after at least a
quarter of a beat of quiet (the recording's start does not count as quiet). The expected times are an anchor click plus whole beats, so the check
measures the plug-in's own timing from its first click, whenever the recording began. A cycle the
JACK server dropped (an xrun, reported to every client) leaves a gap that the plug-in's clock does
not see, so the first click after one becomes the new anchor; xruns are counted, not failed, as a
loaded machine without realtime scheduling causes them. The server's notice of an xrun reaches the
recorder on a thread of its own, often some cycles after the gap: a click off its beat by whole
periods (within the tolerance) while an xrun was reported after the anchor is such a gap, and
becomes the new anchor too. A click off by anything else fails.

Usage: metronome_recorder.py --audio PORT PORT --bpm BPM --seconds S --out WAV
                             [--tolerance-ms MS] [--threshold T] [--min-timed N]
Prints one line per click (its frame and its error), then a summary; exits 0 when every check passed.
"""

import argparse
import sys
import threading

import jack
import numpy as np

from note_onset_recorder import write_wav


def record(ports, seconds):
    client = jack.Client("tavik_metronome_recorder", no_start_server=True)
    rate = client.samplerate
    period = client.blocksize
    total = int(seconds * rate)
    ins = [client.inports.register(f"in_{i + 1}") for i in range(len(ports))]
    blocks = [[] for _ in ins]
    xruns = []
    state = {"frames": 0}
    done = threading.Event()

    @client.set_process_callback
    def process(frames):
        if done.is_set():
            return
        for port, kept in zip(ins, blocks):
            kept.append(port.get_array().copy())
        state["frames"] += frames
        if state["frames"] >= total:
            done.set()

    @client.set_xrun_callback
    def xrun(delay):
        xruns.append(state["frames"])

    with client:
        for source, port in zip(ports, ins):
            client.connect(source, port)
        if not done.wait(seconds + 20):
            raise SystemExit("FAIL: the JACK graph stopped before the recording was complete")

    audio = np.stack([np.concatenate(kept)[:total] for kept in blocks], axis=1)
    return rate, period, audio, xruns


def onsets(signal, quiet_frames, threshold):
    # The recording may begin inside a click: only a click after quiet counts.
    found, last_loud = [], 0
    for i in np.flatnonzero(np.abs(signal) > threshold):
        if i - last_loud >= quiet_frames:
            found.append(int(i))
        last_loud = i
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--audio", nargs="+", required=True)
    parser.add_argument("--bpm", type=float, required=True)
    parser.add_argument("--seconds", type=float, default=6.0)
    parser.add_argument("--out", required=True)
    parser.add_argument("--tolerance-ms", type=float, default=2.0)
    parser.add_argument("--threshold", type=float, default=0.05)
    parser.add_argument("--min-timed", type=int, default=3)
    args = parser.parse_args()

    rate, period, audio, xruns = record(args.audio, args.seconds)
    write_wav(args.out, rate, audio)
    left = audio[:, 0]
    beat = 60.0 / args.bpm * rate
    clicks = onsets(left, int(beat / 4), args.threshold)
    failures = []

    if audio.shape[1] > 1 and not np.array_equal(audio[:, 0], audio[:, 1]):
        failures.append("the two channels differ")

    expected_clicks = int(args.seconds * args.bpm / 60.0) - 2
    if len(clicks) < expected_clicks:
        failures.append(f"{len(clicks)} clicks, expected at least {expected_clicks}")

    worst, timed, anchor, peaks = 0.0, 0, None, []
    for k, frame in enumerate(clicks):
        peaks.append(float(np.max(np.abs(left[frame:frame + int(0.04 * rate)]))))
        if anchor is None or any(anchor < x <= frame for x in xruns):
            anchor = frame
            print(f"click {k}: frame {frame}, anchor, peak {peaks[-1]:.3f}")
            continue
        beats = round((frame - anchor) / beat)
        error = frame - (anchor + beats * beat)
        error_ms = error * 1000.0 / rate
        periods = round(error / period)
        if periods != 0 and abs(error - periods * period) * 1000.0 / rate <= args.tolerance_ms \
                and any(x > anchor for x in xruns):
            anchor = frame
            print(f"click {k}: frame {frame}, {periods:+d} periods off after an xrun, anchor, peak {peaks[-1]:.3f}")
            continue
        worst = max(worst, abs(error_ms))
        timed += 1
        print(f"click {k}: frame {frame}, {beats} beats on, error {error_ms:+.3f} ms, peak {peaks[-1]:.3f}")
        if abs(error_ms) > args.tolerance_ms:
            failures.append(f"click {k} is {error_ms:+.3f} ms off its beat")

    if timed < args.min_timed:
        failures.append(f"only {timed} clicks could be timed ({len(xruns)} xruns)")

    # The first beat of every bar is the accented click (gain 1.0 against 0.7).
    if len(peaks) >= 4:
        loud = [p > 1.2 * min(peaks) for p in peaks]
        first = loud.index(True) if True in loud else -1
        if first < 0 or loud != [(k - first) % 4 == 0 for k in range(len(peaks))]:
            failures.append("the accents do not fall on every fourth click")

    for failure in failures:
        print(f"FAIL: {failure}")
    print(f"clicks={len(clicks)} timed={timed} worst-error={worst:.3f}ms xruns={len(xruns)} bpm={args.bpm:g}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
