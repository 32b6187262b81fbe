#!/usr/bin/python3
"""Records the plug-in's metronome from JACK and checks that its clicks come at the set tempo, each
within a tolerance of its expected time, with the accent on every fourth, the same in both channels.

A click is a short sine burst; its onset is the first sample above THRESHOLD after at least a
quarter of a beat of quiet (the recording's start does not count as quiet). The expected times are an
anchor click plus whole beats, so the check measures the plug-in's own timing from a click, whenever
the recording began.

The recording begins once both outputs are connected: the two connections reach the graph a cycle
or two apart on a loaded machine, and a click in between was heard in one channel only.

Only cycles the JACK graph ran in time are judged. On a loaded machine without realtime scheduling a
cycle now and then is dropped or late: one the recorder missed (a jump in the server's frame time
between two of its cycles), or one where a client was late, which the server reports to every client
as an xrun, on a thread of their own and some cycles after the fact. A dropped cycle leaves a gap the
plug-in's clock does not see, and the server promises nothing of what is read from a late client's
outputs. So the cycles around every gap and every reported xrun are disturbed: there the channels
may differ, a click is not timed, and the first clean click after them becomes the new anchor. A
click off its beat by whole periods (within the tolerance) while an xrun was reported after the
anchor is such a gap too, whose report came later still. Anywhere else, channels that differ and a
click off its beat fail.

The recording lasts SECONDS and goes on (up to MAX_SECONDS) until MIN_TIMED clicks were timed, in
the graph's own seconds (the cycles the recorder took), however slowly a busy machine runs the
graph; only a graph that runs no cycle for HANG_SECONDS (120 by default) of wall time fails. When
the machine dropped cycles around every beat until then, nothing could be judged: the recorder says
so and exits 77 (a skip), not a verdict on the plug-in.

Usage: metronome_recorder.py --audio PORT PORT --bpm BPM --seconds S --out WAV
                             [--max-seconds S] [--tolerance-ms MS] [--threshold T] [--min-timed N]
                             [--hang-seconds S]
Prints one line per click (its frame and its error), then a summary; exits 0 when every check passed,
1 when one failed, 77 when too few clean beats came to judge.
"""

import argparse
import sys
import threading
import time

import jack
import numpy as np

from note_onset_recorder import wait_while_graph_runs, write_wav

NOT_JUDGED = 77

# How far around a reported xrun the cycles count as disturbed: the report reaches the recorder's
# notification thread after the fact, later still on a loaded machine, and a late client's outputs
# may be read half written in the cycle after it.
REPORT_REACH_BACK_S = 0.5
REPORT_REACH_AHEAD_S = 0.05


class Recording:
    """What the process callback keeps: each cycle's audio and the server's frame time at its start,
    and the server's estimated frame time of each xrun report."""

    def __init__(self, ports):
        self.client = jack.Client("tavik_metronome_recorder", no_start_server=True)
        self.rate = self.client.samplerate
        self.period = self.client.blocksize
        self.ins = [self.client.inports.register(f"in_{i + 1}") for i in range(len(ports))]
        self.blocks = [[] for _ in self.ins]
        self.cycle_times = []
        self.reports = []
        self.keep = False   # from when both outputs are connected
        self.client.set_process_callback(self.process)
        self.client.set_xrun_callback(self.xrun)

    def process(self, frames):
        if not self.keep:
            return
        for port, kept in zip(self.ins, self.blocks):
            kept.append(port.get_array().copy())
        # Last, so that a cycle with a time has its audio.
        self.cycle_times.append(self.client.last_frame_time)

    def xrun(self, delay):
        self.reports.append(self.client.frame_time)

    def snapshot(self):
        """The audio, the cycles' start times and the reports so far."""
        cycles = len(self.cycle_times)
        audio = np.stack([np.concatenate(kept[:cycles]) for kept in self.blocks], axis=1)
        return audio, np.array(self.cycle_times[:cycles], dtype=np.int64), list(self.reports)


def onsets(signal, quiet_frames, threshold):
    # The recording may begin inside a click: only a click after quiet counts.
    found, last_loud = [], 0
    for i in np.flatnonzero(np.abs(signal) > threshold):
        if i - last_loud >= quiet_frames:
            found.append(int(i))
        last_loud = i
    return found


def disturbed_cycles(cycle_times, reports, period, rate):
    """Per recorded cycle, whether the graph may not have run it in time (see the module's notes)."""
    disturbed = np.zeros(len(cycle_times), dtype=bool)
    if len(cycle_times) == 0:
        return disturbed
    # A jump in the server's time: the recorder missed the cycles between (either side is suspect).
    jumps = np.flatnonzero(np.diff(cycle_times) != period) + 1
    disturbed[jumps] = True
    disturbed[jumps - 1] = True
    back, ahead = int(REPORT_REACH_BACK_S * rate), int(REPORT_REACH_AHEAD_S * rate)
    for report in reports:
        disturbed |= (cycle_times >= report - back) & (cycle_times <= report + ahead)
    return disturbed


def judge(audio, cycle_times, reports, args, rate, period, log):
    """The checks over a recording: the failures, how many clicks were timed, the worst error, how many
    clicks were found and in how many cycles the channels differ."""
    left = audio[:, 0]
    beat = 60.0 / args.bpm * rate
    disturbed = disturbed_cycles(cycle_times, reports, period, rate)

    def quiet(first, last):
        """No disturbed cycle from the one holding frame `first` to the one holding `last`."""
        return not disturbed[first // period:last // period + 1].any()

    failures = []

    # Both channels carry the same clicks, except perhaps in a disturbed cycle.
    cycles = audio.reshape(len(cycle_times), period, audio.shape[1])
    differs = np.any(cycles != cycles[:, :, :1], axis=(1, 2))
    unexplained = np.flatnonzero(differs & ~disturbed)
    if len(unexplained):
        failures.append(f"the two channels differ in {len(unexplained)} cycles with no xrun near them "
                        f"(the first at frame {unexplained[0] * period})")

    clicks = onsets(left, int(beat / 4), args.threshold)
    # Each click's beat, counted from click to click: a gap moves a click by a few
    # periods, which adds up over many gaps but never reaches half a beat between two clicks.
    numbers = list(np.cumsum([0] + [round((b - a) / beat) for a, b in zip(clicks, clicks[1:])]))
    worst, timed, anchor = 0.0, 0, None
    accents = []   # (beat number, peak) of every clean click
    for k, frame in enumerate(clicks):
        peak = float(np.max(np.abs(left[frame:frame + int(0.04 * rate)])))
        if not quiet(frame, frame + int(0.04 * rate)):
            anchor = None
            log(f"click {k}: frame {frame}, in a disturbed cycle, not timed")
            continue
        accents.append((numbers[k], peak))
        if anchor is None or not quiet(anchor, frame):
            anchor = frame
            log(f"click {k}: frame {frame}, anchor, peak {peak:.3f}")
            continue
        beats = round((frame - anchor) / beat)
        error = frame - (anchor + beats * beat)
        error_ms = error * 1000.0 / rate
        periods = round(error / period)
        if periods != 0 and abs(error - periods * period) * 1000.0 / rate <= args.tolerance_ms \
                and any(r > cycle_times[anchor // period] for r in reports):
            anchor = frame
            log(f"click {k}: frame {frame}, {periods:+d} periods off after an xrun, anchor, peak {peak:.3f}")
            continue
        worst = max(worst, abs(error_ms))
        timed += 1
        log(f"click {k}: frame {frame}, {beats} beats on, error {error_ms:+.3f} ms, peak {peak:.3f}")
        if abs(error_ms) > args.tolerance_ms:
            failures.append(f"click {k} is {error_ms:+.3f} ms off its beat")

    # Every beat clicks: the clicks span the recording, and in a clean stretch each comes one beat
    # after the last (in a disturbed one a dropped cycle can swallow a whole click).
    spanned = numbers[-1] + 1 if clicks else 0
    expected = int(len(left) / beat) - 2
    if spanned < expected:
        failures.append(f"{len(clicks)} clicks spanning {spanned} beats, expected at least {expected}")
    for a, b in zip(clicks, clicks[1:]):
        if quiet(a, b) and round((b - a) / beat) != 1:
            failures.append(f"{round((b - a) / beat)} beats between the clicks at frames {a} and {b}")

    # The first beat of every bar is the accented click (gain 1.0 against 0.7), judged once the clean
    # clicks hold every beat of the bar.
    if len({b % 4 for b, _ in accents}) == 4:
        smallest = min(p for _, p in accents)
        loud = {b % 4 for b, p in accents if p > 1.2 * smallest}
        soft = {b % 4 for b, p in accents if p <= 1.2 * smallest}
        if len(loud) != 1 or loud & soft:
            failures.append("the accents do not fall on every fourth click")

    return failures, timed, worst, len(clicks), int(np.count_nonzero(differs))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--audio", nargs="+", required=True)
    parser.add_argument("--bpm", type=float, required=True)
    parser.add_argument("--seconds", type=float, default=6.0)
    parser.add_argument("--max-seconds", type=float, default=30.0)
    parser.add_argument("--out", required=True)
    parser.add_argument("--tolerance-ms", type=float, default=2.0)
    parser.add_argument("--threshold", type=float, default=0.05)
    parser.add_argument("--min-timed", type=int, default=3)
    parser.add_argument("--hang-seconds", type=float, default=120.0)
    args = parser.parse_args()

    recording = Recording(args.audio)
    rate, period = recording.rate, recording.period
    with recording.client:
        for source, port in zip(args.audio, recording.ins):
            recording.client.connect(source, port)
        # A cycle or two for the graph to take the connections (one channel connected and the
        # other not yet would differ).
        time.sleep(0.05)
        recording.keep = True
        # Long enough, and then on until enough clicks could be timed.
        seconds = args.seconds
        while True:
            wait_while_graph_runs(lambda: len(recording.cycle_times) * period >= seconds * rate,
                                  lambda: len(recording.cycle_times), args.hang_seconds)
            audio, cycle_times, reports = recording.snapshot()
            failures, timed, *_ = judge(audio, cycle_times, reports, args, rate, period, lambda _: None)
            if failures or timed >= args.min_timed or seconds >= args.max_seconds:
                break
            seconds = min(seconds + 2.0, args.max_seconds)
        recording.keep = False

    write_wav(args.out, rate, audio)
    failures, timed, worst, clicks, torn = judge(audio, cycle_times, reports, args, rate, period, print)
    gaps = int(np.count_nonzero(np.diff(cycle_times) != period))
    summary = (f"clicks={clicks} timed={timed} worst-error={worst:.3f}ms xruns={len(reports)} "
               f"recorder-gaps={gaps} cycles-with-channels-apart={torn} seconds={len(audio) / rate:.1f} bpm={args.bpm:g}")
    for failure in failures:
        print(f"FAIL: {failure}")
    if not failures and timed < args.min_timed:
        print(f"NOT JUDGED: only {timed} clicks could be timed in {len(audio) / rate:.1f} s "
              f"({len(reports)} xruns, {gaps} gaps): the machine dropped cycles around nearly every beat")
        print(summary)
        return NOT_JUDGED
    print(summary)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
