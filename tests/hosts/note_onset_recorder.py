#!/usr/bin/python3
"""Records a JACK client's output together with the notes that play it, then checks every note's
sound starts where the note was sent.

The recorder is one JACK client that takes both the plug-in's audio and the sequencer's MIDI in the
same process cycles, so a note's frame and the audio's frames share one clock: the check measures
the plug-in's own timing, not the recorder's start. It counts from a few cycles after its own
connections are made, once the notes and the audio both reach it.

Usage: note_onset_recorder.py --audio PORT PORT --midi PORT --seconds S --out WAV
                              [--min-rms R] [--max-late-ms MS] [--timed-notes NOTE...]
                              [--ready-notes NOTE... --ready-timeout S] [--hang-seconds S]
Prints one line per note (its frame and how late its sound started), then a summary; exits 0 when
every note whose sound has room to start in the recording played something, no sound started more
than MAX_LATE_MS (10 by default) before its note, the notes listed as timed (default: all) started
within MAX_LATE_MS after theirs, and the recording's RMS is at least MIN_RMS.

With --ready-notes, the recording starts once the plug-in is ready: at the first run of notes in
which each of those keys played something (a restored session has its audio and its chops back),
waited for at most READY_TIMEOUT seconds (a guard against a hang). The notes before it are not
measured.

SECONDS are the graph's own: the frames the recorder took, however slowly a busy machine runs the
graph. Only a graph that runs no cycle for HANG_SECONDS (120 by default) of wall time fails.

The onset is where the sound reaches a quarter of its peak: a chop's start fade (15 ms, linear)
puts that a few milliseconds after the note even when its first sample sounds on it.

Runs under the system's interpreter, where Debian's python3-jack-client and python3-numpy live.
"""

import argparse
import sys
import threading
import time
import wave

import jack
import numpy as np

NOTE_ON = 0x90
# Cycles after the connections are made before the recording counts (see record).
SETTLE_CYCLES = 3


def wait_while_graph_runs(finished, frames, hang_seconds):
    """Waits until finished() holds. The recording's length is the JACK graph's own clock (the
    frames() the recorder took), so a busy machine that runs the graph slowly only makes this wait
    longer; the wall clock only guards against a hang: it fails when the graph ran no cycle for
    hang_seconds."""
    last, since = frames(), time.monotonic()
    while not finished():
        time.sleep(0.05)
        now = frames()
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since > hang_seconds:
            raise SystemExit(f"FAIL: the JACK graph ran no cycle for {hang_seconds:g} s (the guard against a hang)"
                             " before the recording was complete")


def record(args):
    client = jack.Client("tavik_recorder", no_start_server=True)
    rate = client.samplerate
    total = int(args.seconds * rate)
    ins = [client.inports.register(f"in_{i + 1}") for i in range(len(args.audio))]
    midi_in = client.midi_inports.register("notes")
    blocks = [[] for _ in ins]
    notes = []
    state = {"frames": 0, "end": None}
    done = threading.Event()

    @client.set_process_callback
    def process(frames):
        if done.is_set():
            return
        start = state["frames"]
        for offset, buffer in midi_in.incoming_midi_events():
            data = bytes(buffer)
            if len(data) >= 3 and data[0] & 0xF0 == NOTE_ON and data[2] > 0:
                notes.append((start + offset, data[1]))
        for port, kept in zip(ins, blocks):
            kept.append(port.get_array().copy())
        state["frames"] = start + frames
        end = state["end"]
        if end is not None and state["frames"] >= end:
            done.set()

    with client:
        client.connect(args.midi, midi_in)
        for source, port in zip(args.audio, ins):
            client.connect(source, port)
        # A new connection carries data from a later cycle than the call that made it, and the
        # notes' connection may start a cycle before the audio's: a note whose sound was not
        # recorded yet would count as late. Nothing before a few cycles from now counts.
        counted = state["frames"] + SETTLE_CYCLES * client.blocksize
        begin = counted
        if args.ready_notes:
            waited = time.monotonic()
            while True:
                found = ready_frame(rate, blocks, [n for n in notes if n[0] >= counted + rate // 100], args.ready_notes)
                if found is not None:
                    begin = found
                    state["end"] = found + total
                    break
                if time.monotonic() - waited > args.ready_timeout:
                    raise SystemExit(f"FAIL: notes {args.ready_notes} did not all play within {args.ready_timeout:g} s"
                                     " (the guard against a hang)")
                time.sleep(0.1)
        else:
            state["end"] = counted + total
        wait_while_graph_runs(done.is_set, lambda: state["frames"], args.hang_seconds)

    audio = np.stack([np.concatenate(kept)[begin:begin + total] for kept in blocks], axis=1)
    return rate, audio, [(frame - begin, note) for frame, note in notes if begin <= frame < begin + total], begin


def ready_frame(rate, blocks, notes, keys):
    """The frame of the first note that begins a run in which every key of keys played something
    in the 100 ms after it; None while there is none."""
    recorded = min(len(kept) for kept in blocks)
    if recorded == 0 or len(notes) < len(keys):
        return None
    level = np.abs(np.stack([np.concatenate(kept[:recorded]) for kept in blocks], axis=1)).max(axis=1)
    for first in range(len(notes) - len(keys) + 1):
        run = notes[first:first + len(keys)]
        if sorted(note for _, note in run) != sorted(keys):
            continue
        if run[-1][0] + rate // 10 > len(level):
            return None
        if all(level[frame:frame + rate // 10].max(initial=0.0) >= 1e-3 for frame, _ in run):
            return max(0, run[0][0] - rate // 100)
    return None


def write_wav(path, rate, audio):
    pcm = (np.clip(audio, -1.0, 1.0) * 32767.0).astype("<i2")
    with wave.open(path, "wb") as out:
        out.setnchannels(audio.shape[1])
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(pcm.tobytes())


def onset(level, frame, rate):
    """The first frame at or after 10 ms before the note where the sound reaches a quarter of the
    peak it has in the 100 ms after the note; None when it stays silent."""
    start = max(0, frame - rate // 100)
    window = level[start:frame + rate // 10]
    peak = window.max(initial=0.0)
    if peak < 1e-3:
        return None
    return start + int(np.argmax(window >= peak / 4))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--audio", nargs="+", required=True)
    parser.add_argument("--midi", required=True)
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--out", required=True)
    parser.add_argument("--min-rms", type=float, default=0.0)
    parser.add_argument("--max-late-ms", type=float, default=10.0)
    parser.add_argument("--timed-notes", type=int, nargs="*")
    parser.add_argument("--ready-notes", type=int, nargs="*")
    parser.add_argument("--ready-timeout", type=float, default=120.0)
    parser.add_argument("--hang-seconds", type=float, default=120.0)
    args = parser.parse_args()

    rate, audio, notes, begin = record(args)
    write_wav(args.out, rate, audio)
    level = np.abs(audio).max(axis=1)
    rms = float(np.sqrt(np.mean(audio.astype(np.float64) ** 2)))
    failures = []
    checked = 0
    worst = 0.0
    timed = set(args.timed_notes) if args.timed_notes is not None else None

    for frame, note in notes:
        if frame + rate // 10 > len(level):
            continue   # too near the end for its sound to show
        checked += 1
        found = onset(level, frame, rate)
        if found is None:
            print(f"note {note} at frame {frame}: silent")
            failures.append(f"note {note} at frame {frame} played nothing")
            continue
        late_ms = (found - frame) * 1000.0 / rate
        is_timed = timed is None or note in timed
        print(f"note {note} at frame {frame}: sound at {late_ms:+.2f} ms" + ("" if is_timed else " (not timed)"))
        if is_timed:
            worst = max(worst, abs(late_ms))
        if late_ms < -args.max_late_ms or (is_timed and late_ms > args.max_late_ms):
            failures.append(f"note {note} at frame {frame} sounded {late_ms:+.2f} ms from it")

    if checked == 0:
        failures.append("no note reached the plug-in")
    if not np.all(np.isfinite(audio)):
        failures.append("non-finite samples")
    if rms < args.min_rms:
        failures.append(f"RMS {rms:.6f} below the minimum {args.min_rms}")

    print(f"notes={checked} worst-timed-onset-ms={worst:.2f} rms={rms:.6f} peak={float(level.max(initial=0.0)):.6f}"
          f" ready-after-s={begin / rate:.2f}")
    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
