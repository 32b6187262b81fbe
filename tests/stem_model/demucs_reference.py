"""Demucs' own separation of a mix with the stem model's random-weight htdemucs, for the stem model's
test and benchmark.

The mix is separated the way Demucs separates a file: brought to the model's 44.1 kHz as Demucs
reads a file at another rate through torchaudio (demucs.audio.convert_audio, julius' band-limited
resampler), normalised by its channel average's mean and standard deviation, cut by
demucs.apply.apply_model into segments of the model's length with a quarter's overlap and no random
shifts, then brought back to the mix's level; the stems are at the model's rate. Reads the mix as
32-bit floats, channel after channel; writes the stems the same way, in the system's stem order
(vocals, drums, bass, other). Prints one JSON line: the separation's time, the model's build time,
this process's peak memory, and the digests the plug-in's stem identity should carry for the model
files given with --model-files.
"""

import argparse
import hashlib
import json
import os
import resource
import sys
import time


def file_digests(xml, weights):
    """SHA-1 over the description and the weights one after the other, and SHA-256 of the weights."""
    first, second = hashlib.sha1(), hashlib.sha256()
    for path, digests in ((xml, (first,)), (weights, (first, second))):
        with open(path, "rb") as stream:
            while chunk := stream.read(1 << 20):
                for digest in digests:
                    digest.update(chunk)
    return first.hexdigest(), second.hexdigest()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stem-model-module", required=True, help="folder of stem_model.py")
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--mix", required=True, help="2 x frames float32, channel after channel")
    parser.add_argument("--frames", type=int, required=True)
    parser.add_argument("--rate", type=int, default=44100, help="the mix's sample rate")
    parser.add_argument("--stems", required=True, help="output: 4 x 2 x frames float32")
    parser.add_argument("--threads", type=int, required=True)
    parser.add_argument("--model-files", nargs=2, metavar=("XML", "BIN"))
    parser.add_argument("--nice", type=int, default=0, help="lower this process's priority by this much first")
    arguments = parser.parse_args()

    if arguments.nice > 0:
        os.nice(arguments.nice)   # as the stem helper does, so that both routes meet the same machine

    sys.path.insert(0, arguments.stem_model_module)
    import numpy as np
    import torch
    from demucs.apply import apply_model
    from demucs.audio import convert_audio
    import stem_model

    torch.set_num_threads(arguments.threads)

    started = time.perf_counter()
    model = stem_model.random_model(arguments.seed)
    built = time.perf_counter()

    mix = torch.from_numpy(np.fromfile(arguments.mix, dtype=np.float32).reshape(2, arguments.frames))
    mix = convert_audio(mix, arguments.rate, model.samplerate, model.audio_channels)
    reference = mix.mean(0)
    mean, std = reference.mean(), reference.std()

    separating = time.perf_counter()
    with torch.no_grad():
        sources = apply_model(model, ((mix - mean) / std)[None], shifts=0, split=True, overlap=0.25,
                              progress=False, num_workers=0)[0]
    sources = sources * std + mean
    separated = time.perf_counter()

    order = [stem_model.SOURCES.index(name) for name in ("vocals", "drums", "bass", "other")]
    sources[order].numpy().astype(np.float32).tofile(arguments.stems)

    report = {
        "build_seconds": built - started,
        "separation_seconds": separated - separating,
        "peak_memory_bytes": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024,
    }
    if arguments.model_files:
        report["digest1"], report["digest2"] = file_digests(*arguments.model_files)
    print(json.dumps(report), flush=True)


if __name__ == "__main__":
    main()
