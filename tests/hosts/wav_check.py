#!/usr/bin/env python3
"""Checks WAV recordings taken from a host: length, channel count, finite samples and level.

Usage: wav_check.py [--channels N] [--min-frames N] [--max-frames N] [--min-rms R] FILE...

Several files are checked as one recording (a host may write one mono file per channel): every file
must have the same length. Prints one line of measurements, then one "FAIL: ..." line per failed
check; exits 0 only when every check passed.

Integer PCM cannot hold a NaN or an infinity. A recorder that converts floats to 32-bit integers
turns those (and any overflowing value) into the most negative integer, so that value is counted as
non-finite too; a healthy signal never reaches it because full scale maps to -2147483647.
"""

import argparse
import math
import operator
import struct
import sys
from array import array

WAVE_FORMAT_PCM = 0x0001
WAVE_FORMAT_IEEE_FLOAT = 0x0003
WAVE_FORMAT_EXTENSIBLE = 0xFFFE


class WavError(Exception):
    pass


class Stats:
    """Running totals over finite samples, in full-scale units."""

    def __init__(self):
        self.nonfinite = 0
        self.square_sum = 0.0
        self.counted = 0
        self.peak = 0.0

    def add_ints(self, ints, full_scale, invalid=None):
        if invalid is not None:
            bad = ints.count(invalid)
            if bad:
                self.nonfinite += bad
                ints = array(ints.typecode, (x for x in ints if x != invalid))
        if not ints:
            return
        self.square_sum += sum(map(operator.mul, ints, ints)) / (full_scale * full_scale)
        self.counted += len(ints)
        self.peak = max(self.peak, max(abs(max(ints)), abs(min(ints))) / full_scale)

    def add_floats(self, values):
        if not math.isfinite(sum(values)):
            finite = array(values.typecode, (x for x in values if math.isfinite(x)))
            self.nonfinite += len(values) - len(finite)
            values = finite
        if not values:
            return
        self.square_sum += math.fsum(map(operator.mul, values, values))
        self.counted += len(values)
        self.peak = max(self.peak, max(map(abs, values)))

    def rms(self):
        return math.sqrt(self.square_sum / self.counted) if self.counted else 0.0


def parse_wav(path):
    """(format tag, channels, rate, bits, payload of whole frames) of a WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise WavError(f"{path}: not a RIFF/WAVE file")

    fmt = None
    payload = None
    pos = 12
    while pos + 8 <= len(data):
        chunk_id = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk_id == b"fmt ":
            fmt = body
        elif chunk_id == b"data":
            payload = body
        pos += 8 + size + (size & 1)

    if fmt is None or len(fmt) < 16:
        raise WavError(f"{path}: no fmt chunk")
    if payload is None:
        raise WavError(f"{path}: no data chunk")

    tag, channels, rate, _byte_rate, block_align, bits = struct.unpack_from("<HHIIHH", fmt, 0)
    if tag == WAVE_FORMAT_EXTENSIBLE:
        if len(fmt) < 40:
            raise WavError(f"{path}: truncated extensible fmt chunk")
        tag = struct.unpack_from("<H", fmt, 24)[0]  # first two bytes of the sub-format GUID
    if channels == 0 or block_align == 0:
        raise WavError(f"{path}: fmt chunk declares no channels")

    frames = len(payload) // block_align
    return tag, channels, rate, bits, payload[:frames * block_align]


def read_wav(path, stats):
    """Adds the file's samples to stats; returns (channels, frames)."""
    tag, channels, _rate, bits, payload = parse_wav(path)
    add_samples(path, payload, tag, bits, stats)
    return channels, len(payload) // (channels * bits // 8)


def add_samples(path, payload, tag, bits, stats):
    if tag == WAVE_FORMAT_IEEE_FLOAT and bits in (32, 64):
        values = array("f" if bits == 32 else "d")
        values.frombytes(payload)
        stats.add_floats(values)
    elif tag == WAVE_FORMAT_PCM and bits == 16:
        ints = array("h")
        ints.frombytes(payload)
        stats.add_ints(ints, 32768.0)
    elif tag == WAVE_FORMAT_PCM and bits == 24:
        ints = array("i", (int.from_bytes(payload[i:i + 3], "little", signed=True)
                           for i in range(0, len(payload), 3)))
        stats.add_ints(ints, 8388608.0)
    elif tag == WAVE_FORMAT_PCM and bits == 32:
        ints = array("i")
        ints.frombytes(payload)
        stats.add_ints(ints, 2147483648.0, invalid=-2147483648)
    else:
        raise WavError(f"{path}: unsupported sample format (tag {tag:#x}, {bits} bits)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--channels", type=int, help="total channels over all files")
    parser.add_argument("--min-frames", type=int, default=1)
    parser.add_argument("--max-frames", type=int)
    parser.add_argument("--min-rms", type=float, default=0.0)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    failures = []
    total_channels = 0
    lengths = set()
    stats = Stats()

    for path in args.files:
        try:
            channels, frames = read_wav(path, stats)
        except (OSError, WavError) as e:
            print(f"FAIL: {e}")
            return 1
        total_channels += channels
        lengths.add(frames)

    frames = min(lengths)
    rms = stats.rms()
    peak = stats.peak
    nonfinite = stats.nonfinite
    print(f"files={len(args.files)} channels={total_channels} frames={frames} "
          f"rms={rms:.6f} peak={peak:.6f} nonfinite={nonfinite}")

    if len(lengths) > 1:
        failures.append(f"files differ in length: {sorted(lengths)}")
    if args.channels is not None and total_channels != args.channels:
        failures.append(f"{total_channels} channels, expected {args.channels}")
    if frames < args.min_frames:
        failures.append(f"{frames} frames, expected at least {args.min_frames}")
    if args.max_frames is not None and frames > args.max_frames:
        failures.append(f"{frames} frames, expected at most {args.max_frames}")
    if nonfinite:
        failures.append(f"{nonfinite} non-finite samples")
    if rms < args.min_rms:
        failures.append(f"RMS {rms:.6f} below the minimum {args.min_rms}")

    for failure in failures:
        print(f"FAIL: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
