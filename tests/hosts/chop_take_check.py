#!/usr/bin/python3
"""Checks a host's recording of chop 0 of the demo loop, played by one note every SPACING seconds:
every note sounds, in time, and at the loop's own speed.

Usage: chop_take_check.py --loop LOOP.wav [--spacing-seconds S] [--skip-seconds S]
                          [--max-jitter-ms MS] [--min-correlation C] FILE...

The host's note generator plays a note every SPACING seconds of its sample clock (0.75 by default,
counted in whole samples, rounded down), so the sounds must start exactly that far apart: a note
moved to a block boundary shows as a spacing off by up to a block. The sound of a chop is the same
each time, so its start is found to the sample: where the level rises above -60 dBFS after at least
30 ms below it (the chop is released halfway to the next note). The first note of the recording may
be cut by its start, and --skip-seconds leaves out a stretch the test is not about.

The speed: the first 150 ms of a whole sound are compared with the loop, brought to the recording's
rate, at every offset in the loop's first second; the best normalized correlation must reach
MIN_CORRELATION. A chop read at the wrong rate is stretched or squeezed against the loop and
correlates far less; the line also gives the correlation with the loop taken at its own rate, as a
measure of what a missed conversion would score.

Prints one line of measurements, then one "FAIL: ..." line per failed check; exits 0 when all
passed. Several files are one recording (one mono file per channel, as Ardour writes them).
"""

import argparse
import sys

import numpy as np

from wav_check import WAVE_FORMAT_IEEE_FLOAT, WAVE_FORMAT_PCM, WavError, parse_wav

QUIET = 1e-3
QUIET_SECONDS = 0.03
COMPARED_SECONDS = 0.15


def read_audio(path):
    """(rate, samples as float64 frames x channels)."""
    tag, channels, rate, bits, payload = parse_wav(path)
    if tag == WAVE_FORMAT_IEEE_FLOAT and bits in (32, 64):
        values = np.frombuffer(payload, dtype="<f4" if bits == 32 else "<f8").astype(np.float64)
    elif tag == WAVE_FORMAT_PCM and bits in (16, 32):
        values = np.frombuffer(payload, dtype=f"<i{bits // 8}") / float(2 ** (bits - 1))
    elif tag == WAVE_FORMAT_PCM and bits == 24:
        raw = np.frombuffer(payload, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        ints = raw[:, 0] | (raw[:, 1] << 8) | (raw[:, 2] << 16)
        values = np.where(ints >= 1 << 23, ints - (1 << 24), ints) / float(1 << 23)
    else:
        raise WavError(f"{path}: unsupported sample format (tag {tag:#x}, {bits} bits)")
    return rate, values.reshape(-1, channels)


def sound_starts(level, rate):
    """Frames where the level rises above QUIET after at least QUIET_SECONDS below it."""
    loud = level >= QUIET
    rises = np.flatnonzero(loud[1:] & ~loud[:-1]) + 1
    # The last loud frame at or before each frame (-1 before the first).
    last_loud = np.maximum.accumulate(np.where(loud, np.arange(len(level)), -1))
    quiet_run = int(QUIET_SECONDS * rate)
    return [int(rise) for rise in rises if rise - 1 - last_loud[rise - 1] >= quiet_run]


def best_correlation(segment, reference, search):
    """The highest normalized correlation of segment with reference[lag:lag + len] over lags below
    search."""
    n = len(segment)
    reference = reference[:search + n]
    if len(reference) < n:
        return 0.0
    size = 1 << int(np.ceil(np.log2(len(reference) + n)))
    products = np.fft.irfft(np.fft.rfft(reference, size) * np.conj(np.fft.rfft(segment, size)), size)
    lags = len(reference) - n + 1
    energy = np.concatenate(([0.0], np.cumsum(reference ** 2)))
    window = np.sqrt(np.maximum(energy[n:n + lags] - energy[:lags], 1e-20))
    norm = np.linalg.norm(segment)
    if norm == 0:
        return 0.0
    return float(np.max(products[:lags] / (window * norm)))


def at_rate(loop, loop_rate, rate):
    """The loop brought to another rate (linear interpolation: the comparison is of shape, and the
    loop's hits sit far below the new Nyquist)."""
    if loop_rate == rate:
        return loop
    times = np.arange(int(len(loop) * rate / loop_rate)) * (loop_rate / rate)
    return np.interp(times, np.arange(len(loop)), loop)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--loop", required=True)
    parser.add_argument("--spacing-seconds", type=float, default=0.75)
    parser.add_argument("--skip-seconds", type=float, default=0.0)
    parser.add_argument("--max-jitter-ms", type=float, default=0.25)
    parser.add_argument("--min-correlation", type=float, default=0.9)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    try:
        takes = [read_audio(path) for path in args.files]
        loop_rate, loop = read_audio(args.loop)
    except (OSError, WavError) as e:
        print(f"FAIL: {e}")
        return 1
    rate = takes[0][0]
    frames = min(len(samples) for _, samples in takes)
    audio = np.concatenate([samples[:frames] for _, samples in takes], axis=1)
    audio = audio[int(args.skip_seconds * rate):]
    level = np.abs(audio).max(axis=1)
    failures = []

    starts = sound_starts(level, rate)
    whole = [s for s in starts if s + int(COMPARED_SECONDS * rate) <= len(level)]
    spacing = int(rate * args.spacing_seconds)
    expected = int(len(level) / spacing) - 1   # every whole spacing after a possibly cut first note
    spacings = np.diff(whole)
    jitter_ms = float(np.max(np.abs(spacings - spacing)) * 1000.0 / rate) if len(spacings) else float("inf")

    mono_loop = loop.mean(axis=1)
    correlation = wrong_rate = 0.0
    if whole:
        segment = audio[whole[0]:whole[0] + int(COMPARED_SECONDS * rate)].mean(axis=1)
        correlation = best_correlation(segment, at_rate(mono_loop, loop_rate, rate), rate)
        wrong_rate = best_correlation(segment, mono_loop, rate)

    print(f"rate={rate} sounds={len(whole)} expected>={expected} spacing-error-ms={jitter_ms:.3f}"
          f" correlation={correlation:.3f} unconverted-correlation={wrong_rate:.3f}")
    if len(whole) < expected:
        failures.append(f"{len(whole)} sounds started, expected one per note ({expected})")
    if jitter_ms > args.max_jitter_ms:
        failures.append(f"sounds started up to {jitter_ms:.3f} ms off the notes' {args.spacing_seconds} s spacing")
    if not np.all(np.isfinite(audio)):
        failures.append("non-finite samples")
    if correlation < args.min_correlation:
        failures.append(f"chop 0 correlates {correlation:.3f} with the loop at the host rate,"
                        f" below {args.min_correlation}")

    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
