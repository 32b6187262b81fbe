#!/usr/bin/env python3
"""Independent numpy reference of the stem helper's separation procedure.

Written from the procedure's description, not from our C++: the model's spectrogram transform with
its reflection padding and complex-as-channels packing, the segment plan and triangular weights,
the centred chunks, the mix normalisation, the weighted overlap-add and the whole pipeline over a
model function, from a source at the model's rate (the conversion to it is checked on its own).
Everything runs in double precision.

Usage: stem_reference.py FOLDER
FOLDER/cases.txt holds one case a line, "kind name arguments..."; inputs are FOLDER/name.in.f32
(little-endian float32, channel after channel), outputs go to FOLDER/name.<part>.f32 (or .i32).
"""

import math
import sys
from pathlib import Path

import numpy as np

NFFT = 4096
HOP = 1024
MODEL_CHANNELS = 2
MODEL_SOURCES = 4
OVERLAP = 0.25


# -- the transform ---------------------------------------------------------------------------------

def frames_for_length(length, hop):
    return (length + hop - 1) // hop


def reflect_pad(x, left, right):
    """Mirror padding that does not repeat the edge sample; too short a signal is first extended
    with zeros (to the right first) to one sample longer than the larger pad."""
    n = len(x)
    longest = max(left, right)
    extra = longest - n + 1 if n <= longest else 0
    extra_right = min(right, extra)
    extra_left = extra - extra_right
    xp = np.concatenate([np.zeros(extra_left), np.asarray(x, dtype=np.float64), np.zeros(extra_right)])
    inner_left = left - extra_left
    inner_right = right - extra_right
    n2 = len(xp)
    head = xp[inner_left - np.arange(inner_left)]
    tail = xp[n2 - 2 - np.arange(inner_right)]
    return np.concatenate([head, xp, tail])


def hann(n):
    k = np.arange(n)
    return 0.5 * (1.0 - np.cos(2.0 * np.pi * k / n))


def stft(x, nfft=NFFT, hop=HOP):
    """Bins (nfft / 2, no Nyquist) x frames (ceil (L / hop)), normalised by 1 / sqrt (nfft)."""
    length = len(x)
    frames = frames_for_length(length, hop)
    pad = (hop // 2) * 3
    padded = reflect_pad(x, pad, hop * frames + pad - length)
    padded = reflect_pad(padded, nfft // 2, nfft // 2)
    w = hann(nfft)
    # The centred transform's first two frames are dropped.
    rows = np.stack([padded[(t + 2) * hop:(t + 2) * hop + nfft] * w for t in range(frames)]) if frames else np.zeros((0, nfft))
    spectrum = np.fft.rfft(rows, axis=1)[:, :nfft // 2] / math.sqrt(nfft)
    return spectrum.T


def istft(spectrum, length, nfft=NFFT, hop=HOP):
    bins, frames = spectrum.shape
    pad = (hop // 2) * 3
    total = nfft + hop * (frames + 3)
    w = hann(nfft)
    overlap = np.zeros(total)
    window_sum = np.zeros(total)
    for j in range(frames + 4):
        window_sum[j * hop:j * hop + nfft] += w * w
    for t in range(frames):
        half = np.concatenate([spectrum[:, t], [0.0]]).astype(np.complex128)
        half[0] = half[0].real
        frame = np.fft.irfft(half, n=nfft) * math.sqrt(nfft)
        overlap[(t + 2) * hop:(t + 2) * hop + nfft] += frame * w
    covered = window_sum > 1e-11
    overlap[covered] /= window_sum[covered]
    return overlap[pad + nfft // 2:pad + nfft // 2 + length]


def pack_cac(spectra):
    """Per-channel (bins x frames) spectra to [2C, bins, frames] real planes."""
    planes = []
    for spectrum in spectra:
        planes.append(spectrum.real)
        planes.append(spectrum.imag)
    return np.stack(planes)


def unpack_cac(planes, channels):
    return [planes[2 * c] + 1j * planes[2 * c + 1] for c in range(channels)]


# -- segments, weights, normalisation -------------------------------------------------------------

def segment_plan(length, segment_length, overlap):
    stride = int(segment_length * (1.0 - overlap))
    return stride, list(range(0, length, stride)) if length > 0 else []


def transition_weight(segment_length):
    half = segment_length // 2
    i = np.arange(segment_length)
    return np.where(i < half, i + 1, segment_length - i) / half


def padded_chunk(mix, start, valid, segment_length):
    first = start - (segment_length - valid) // 2
    total = mix.shape[1]
    chunk = np.zeros((mix.shape[0], segment_length))
    lo, hi = max(first, 0), min(first + segment_length, total)
    if hi > lo:
        chunk[:, lo - first:hi - first] = mix[:, lo:hi]
    return chunk


# -- the pipeline over a model function -------------------------------------------------------------

def test_model(spectral_in, waveform_in, segment_length):
    """The tests' model: per source s, the spectral planes of the other channel times a gain that
    varies with source, bin and frame; the waveform of the other channel times a gain that changes
    sign half-way through the segment."""
    planes, bins, frames = spectral_in.shape
    b = np.arange(bins)[:, None]
    t = np.arange(frames)[None, :]
    spectral_out = np.zeros((MODEL_SOURCES, planes, bins, frames))
    waveform_out = np.zeros((MODEL_SOURCES, MODEL_CHANNELS, segment_length))
    half = np.where(np.arange(segment_length) < segment_length // 2, 1.0, -0.5)
    for s in range(MODEL_SOURCES):
        gain = 0.1 * (s + 1) + 0.05 * ((b + 3 * t + s) % 7)
        for c in range(MODEL_CHANNELS):
            other = 1 - c
            spectral_out[s, 2 * c] = gain * spectral_in[2 * other]
            spectral_out[s, 2 * c + 1] = gain * spectral_in[2 * other + 1]
            waveform_out[s, c] = 0.05 * (s + 1) * waveform_in[other] * half
    return spectral_out, waveform_out


def separate(source, segment_length, model=test_model):
    """Stems in the system's order vocals, drums, bass, other, each 2 x frames, of a source at the
    model's rate: a mono source feeds both model channels, channels past the second are left out."""
    channels, out_frames = source.shape
    mix = np.stack([source[min(c, channels - 1)] for c in range(MODEL_CHANNELS)])

    mono = mix.mean(axis=0)
    mean = mono.mean()
    std = mono.std(ddof=1)
    scale = std if std > 1e-8 else 1.0
    mix = (mix - mean) / scale

    stride, starts = segment_plan(out_frames, segment_length, OVERLAP)
    weights = transition_weight(segment_length)
    sums = np.zeros((MODEL_SOURCES, MODEL_CHANNELS, out_frames))
    weight_sum = np.zeros(out_frames)

    for start in starts:
        valid = min(out_frames - start, segment_length)
        chunk = padded_chunk(mix, start, valid, segment_length)
        spectral_in = pack_cac([stft(chunk[c]) for c in range(MODEL_CHANNELS)])
        spectral_out, waveform_out = model(spectral_in, chunk, segment_length)
        trim = (segment_length - valid) // 2
        for s in range(MODEL_SOURCES):
            spectra = unpack_cac(spectral_out[s], MODEL_CHANNELS)
            for c in range(MODEL_CHANNELS):
                segment = istft(spectra[c], segment_length) + waveform_out[s, c]
                sums[s, c, start:start + valid] += segment[trim:trim + valid] * weights[:valid]
        weight_sum[start:start + valid] += weights[:valid]

    covered = weight_sum > 1e-8
    stems = np.zeros_like(sums)
    stems[:, :, covered] = sums[:, :, covered] / weight_sum[covered]
    stems = stems * scale + mean
    drums, bass, other, vocals = stems
    return [vocals, drums, bass, other]


# -- the case runner ---------------------------------------------------------------------------------

def read(folder, name):
    return np.fromfile(folder / f"{name}.in.f32", dtype="<f4").astype(np.float64)


def write(folder, name, part, values, dtype="<f4"):
    np.asarray(values).astype(dtype).tofile(folder / f"{name}.{part}.{'i32' if dtype == '<i4' else 'f32'}")


def run_case(folder, words):
    kind, name, args = words[0], words[1], [float(w) for w in words[2:]]
    if kind == "pad":
        left, right = int(args[0]), int(args[1])
        write(folder, name, "out", reflect_pad(read(folder, name), left, right))
    elif kind == "stft":
        x = read(folder, name)
        spectrum = stft(x)
        write(folder, name, "cac", pack_cac([spectrum]))
        write(folder, name, "inverse", istft(spectrum, len(x)))
    elif kind == "plan":
        stride, starts = segment_plan(int(args[0]), int(args[1]), OVERLAP)
        write(folder, name, "out", [stride] + starts, "<i4")
    elif kind == "weights":
        write(folder, name, "out", transition_weight(int(args[0])))
    elif kind == "pipeline":
        channels, segment_length = int(args[0]), int(args[1])
        source = read(folder, name).reshape(channels, -1)
        for stem, values in zip(["vocals", "drums", "bass", "other"], separate(source, segment_length)):
            write(folder, name, stem, values)
    else:
        raise ValueError(f"unknown case kind {kind}")


def main():
    folder = Path(sys.argv[1])
    for line in (folder / "cases.txt").read_text().splitlines():
        if line.strip():
            run_case(folder, line.split())
    (folder / "done").touch()


if __name__ == "__main__":
    main()
