"""The stem helper's model, made from Demucs' htdemucs.

The helper computes the model's spectrogram, its inverse and the sum of the two branches itself, so
the model it loads is htdemucs with those three taken out: it takes a segment's spectrogram (the two
channels' real and imaginary parts as four channels) and its waveform, and gives each source's
spectrogram in the same layout and each source's waveform branch. This module builds that model
from a checkpoint, from Demucs' pretrained download or from seeded random weights, and converts it
to OpenVINO's IR at the fixed shapes of one segment, in 32-bit float.

Run by scripts/make-stem-model.sh in its own Python environment; the stem model's test and
benchmark import it to build the same model for Demucs' own separation.
"""

import argparse
import contextlib
import inspect
import math
import pathlib
import re
import socket
import sys
import warnings
from fractions import Fraction

# The sources in the order the helper reads them from the model's outputs.
SOURCES = ["drums", "bass", "other", "vocals"]
SAMPLE_RATE = 44100
NFFT = 4096
HOP = 1024

# The hyper-parameters of the released htdemucs (Demucs v4's default model).
RELEASED_HTDEMUCS = {
    "sources": SOURCES,
    "audio_channels": 2,
    "samplerate": SAMPLE_RATE,
    "segment": Fraction(39, 5),
    "channels": 48,
    "channels_time": None,
    "growth": 2,
    "nfft": NFFT,
    "wiener_iters": 0,
    "end_iters": 0,
    "wiener_residual": False,
    "cac": True,
    "depth": 4,
    "rewrite": True,
    "multi_freqs": [],
    "multi_freqs_depth": 3,
    "freq_emb": 0.2,
    "emb_scale": 10,
    "emb_smooth": True,
    "kernel_size": 8,
    "stride": 4,
    "time_stride": 2,
    "context": 1,
    "context_enc": 0,
    "norm_starts": 4,
    "norm_groups": 4,
    "dconv_mode": 3,
    "dconv_depth": 2,
    "dconv_comp": 8,
    "dconv_init": 1e-3,
    "bottom_channels": 512,
    "t_layers": 5,
    "t_hidden_scale": 4.0,
    "t_heads": 8,
    "t_dropout": 0.02,
    "t_layer_scale": True,
    "t_gelu": True,
    "t_emb": "sin",
    "t_max_positions": 10000,
    "t_max_period": 10000.0,
    "t_weight_pos_embed": 1.0,
    "t_cape_mean_normalize": True,
    "t_cape_augment": True,
    "t_cape_glob_loc_scale": [5000.0, 1.0, 1.4],
    "t_sin_random_shift": 0,
    "t_norm_in": True,
    "t_norm_in_group": False,
    "t_group_norm": False,
    "t_norm_first": True,
    "t_norm_out": True,
    "t_weight_decay": 0.0,
    "t_lr": None,
    "t_sparse_self_attn": False,
    "t_sparse_cross_attn": False,
    "t_mask_type": "diag",
    "t_mask_random_seed": 42,
    "t_sparse_attn_window": 400,
    "t_global_window": 100,
    "t_sparsity": 0.95,
    "t_auto_sparsity": False,
    "t_cross_first": False,
    "rescale": 0.1,
}

# Demucs' own name for its default model, and the size of its download.
PRETRAINED_NAME = "htdemucs"
PRETRAINED_DOWNLOAD_MB = 84


class ModelError(Exception):
    """A model the helper cannot use, or one that could not be had; the text says which."""


def note(text):
    print(f"stem-model: {text}", flush=True)


def random_model(seed):
    """htdemucs with the released hyper-parameters and weights drawn from a generator seeded with
    seed: the same model for the same seed (and the same torch)."""
    import torch
    from demucs.htdemucs import HTDemucs

    torch.manual_seed(seed)
    return checked(HTDemucs(**RELEASED_HTDEMUCS))


@contextlib.contextmanager
def only_weights_and_htdemucs():
    """torch.load with weights_only=True also accepts the two kinds of object a Demucs checkpoint
    holds besides tensors and plain values: the model's class and its segment length."""
    import torch
    from demucs.htdemucs import HTDemucs

    with torch.serialization.safe_globals([HTDemucs, Fraction]):
        yield


def model_from_package(package, origin):
    """The model of a loaded checkpoint: Demucs' own format (the model's class, its arguments and
    its weights), or the weights alone, which go into the released architecture."""
    import torch
    from demucs.htdemucs import HTDemucs
    from demucs.states import load_model

    if isinstance(package, dict) and "klass" in package and "state" in package:
        if package["klass"] is not HTDemucs:
            raise ModelError(f"{origin} holds a {getattr(package['klass'], '__name__', package['klass'])} "
                             "model; the stem helper runs htdemucs (Demucs v4's hybrid transformer model)")
        state = package["state"]
        try:
            if isinstance(state, dict) and not state.get("__quantized"):
                # Built as Demucs' own loader builds it (arguments it does not know are dropped).
                known = inspect.signature(HTDemucs).parameters
                kwargs = {k: v for k, v in package.get("kwargs", {}).items() if k in known}
                refusal = misfit(HTDemucs(*package.get("args", ()), **kwargs).state_dict(), state)
                if refusal:
                    raise ModelError(f"{origin} holds weights that do not fit its htdemucs: {refusal}")
            with warnings.catch_warnings():
                warnings.simplefilter("ignore")
                return checked(load_model(package))
        except (RuntimeError, KeyError, TypeError, ValueError, AttributeError) as error:
            raise ModelError(f"{origin} holds an htdemucs that cannot be built: {first_line(error)}")

    if isinstance(package, dict) and package and all(torch.is_tensor(v) for v in package.values()):
        model = HTDemucs(**RELEASED_HTDEMUCS)
        refusal = misfit(model.state_dict(), package)
        if refusal:
            raise ModelError(f"{origin} holds weights that do not fit htdemucs: {refusal}")
        model.load_state_dict(package)
        return checked(model)

    raise ModelError(f"{origin} is not a Demucs checkpoint (neither Demucs' model package nor a "
                     "dictionary of weights)")


def misfit(expected, weights, named=3):
    """What keeps weights from loading into a model whose state is expected: the names missing,
    those the model has no place for and those of another shape (the first few of each, and how
    many more); empty when they fit."""
    def listed(what, names):
        more = f" and {len(names) - named} more" if len(names) > named else ""
        return f"{what} {', '.join(names[:named])}{more}"

    def shape(tensor):
        return "x".join(map(str, tensor.shape)) or "a scalar"

    missing = [name for name in expected if name not in weights]
    unknown = [name for name in weights if name not in expected]
    reshaped = [f"{name} ({shape(weights[name])} where htdemucs has {shape(expected[name])})"
                for name in expected if name in weights and tuple(weights[name].shape) != tuple(expected[name].shape)]

    return "; ".join(listed(what, names) for what, names in (("missing", missing), ("not in htdemucs", unknown),
                                                               ("of another shape", reshaped)) if names)


def checkpoint_model(path, trusted=False):
    """The model of a checkpoint file, read as weights, plain values and Demucs' own model class
    only. A file that names anything else is refused with what it names, unless the producer
    trusts it: Python's full unpickler, which Demucs itself reads with, runs code the file names."""
    import torch

    path = pathlib.Path(path)
    if not path.is_file():
        raise ModelError(f"no checkpoint file at {path}")

    try:
        with only_weights_and_htdemucs():
            package = torch.load(path, map_location="cpu", weights_only=True)
    except Exception as error:
        # The restricted reader names the first object it refused (one it does not know, or one of
        # a module it blocks, such as os); a file that names none is no checkpoint. torch words and
        # types its refusals differently from kind to kind and version to version, so what the
        # reader said is looked for in the text, never in torch's advice around it.
        refusal = unpickler_text(error)
        if "GLOBAL " not in refusal:
            raise ModelError(f"{path} could not be read as a checkpoint: {refusal}")
        if not trusted:
            raise ModelError(f"{path} holds more than weights and Demucs' model class ({refusal}), and reading "
                             "it could run code it names; give --trust-checkpoint to read it anyway, only for a "
                             "file whose origin you trust")
        note(f"{path} holds more than weights ({refusal}); reading it with Python's full unpickler, "
             "as --trust-checkpoint asks")
        try:
            package = torch.load(path, map_location="cpu", weights_only=False)
        except Exception as error:
            raise ModelError(f"{path} could not be read as a checkpoint: {first_line(error)}")

    return model_from_package(package, str(path))


def pretrained_model():
    """Demucs' pretrained htdemucs, downloaded into torch's hub folder (kept there, so that a second
    run downloads nothing) and checked against the digest in its name."""
    import torch
    import yaml
    from demucs.pretrained import REMOTE_ROOT, _parse_remote_files

    signatures = yaml.safe_load((REMOTE_ROOT / f"{PRETRAINED_NAME}.yaml").read_text())["models"]
    if len(signatures) != 1:
        raise ModelError(f"Demucs' {PRETRAINED_NAME} is a bag of {len(signatures)} models; the stem helper runs one")
    url = _parse_remote_files(REMOTE_ROOT / "files.txt")[signatures[0]]

    note(f"Demucs' pretrained {PRETRAINED_NAME}: {url} (about {PRETRAINED_DOWNLOAD_MB} MB, "
         f"kept in {torch.hub.get_dir()}/checkpoints)")
    socket.setdefaulttimeout(60)   # an address that never answers ends the download
    try:
        with only_weights_and_htdemucs():
            package = torch.hub.load_state_dict_from_url(url, map_location="cpu", check_hash=True,
                                                         weights_only=True, progress=False)
    except Exception as error:
        raise ModelError(f"could not download Demucs' pretrained {PRETRAINED_NAME} ({first_line(error)}); "
                         "give a checkpoint file with --checkpoint FILE")
    finally:
        socket.setdefaulttimeout(None)

    return model_from_package(package, url)


def checked(model):
    """The model, ready to run, when the helper can use it: htdemucs on spectrogram channels, two
    audio channels at 44.1 kHz, the helper's four sources in the helper's order, fixed segments."""
    from demucs.htdemucs import HTDemucs

    if not isinstance(model, HTDemucs):
        raise ModelError("the model is not htdemucs")
    if list(model.sources) != SOURCES:
        raise ModelError(f"the model separates {', '.join(model.sources)}; the stem helper needs "
                         f"{', '.join(SOURCES)}, in this order")
    if model.audio_channels != 2 or model.samplerate != SAMPLE_RATE:
        raise ModelError(f"the model takes {model.audio_channels} channels at {model.samplerate} Hz; "
                         f"the stem helper gives it 2 at {SAMPLE_RATE} Hz")
    if not model.cac or model.nfft != NFFT or model.hop_length != HOP:
        raise ModelError("the model's spectrogram is not the helper's (complex as channels, "
                         f"{NFFT}-point transform, hop {HOP})")
    if not model.use_train_segment:
        raise ModelError("the model has no fixed segment length")
    return model.eval()


def segment_samples(model):
    return int(model.segment * model.samplerate)


def parameter_count(model):
    return sum(p.numel() for p in model.parameters())


class BetweenTransforms:
    """htdemucs between its spectrogram and its inverse: spectrum [1, 4, 2048, T] and waveform
    [1, 2, L] in; each source's spectrum [1, 16, 2048, T] (source-major, then the channels' real and
    imaginary parts) and waveform branch [1, 8, L] out, the sources in SOURCES order.

    It runs Demucs' own forward with the four steps around the network replaced: the spectrogram
    becomes the given spectrum, the output spectrum is taken before it would become complex, and
    the inverse contributes nothing, so that what the forward returns is the waveform branch
    alone. The helper does those steps itself."""

    def __new__(cls, model):
        import torch

        class Module(torch.nn.Module):
            def __init__(self):
                super().__init__()
                self.model = model

            def forward(self, spectrum, waveform):
                taken = {}

                def take_spectrum(_, estimate):
                    taken["spectrum"] = estimate
                    return estimate

                replaced = {
                    "_spec": lambda mix: None,
                    "_magnitude": lambda _: spectrum,
                    "_mask": take_spectrum,
                    "_ispec": lambda *_: 0,
                }
                vars(self.model).update(replaced)
                try:
                    wave = self.model(waveform)
                finally:
                    for name in replaced:
                        vars(self.model).pop(name)

                batch, _, bins, frames = spectrum.shape
                return (taken["spectrum"].reshape(batch, -1, bins, frames),
                        wave.reshape(batch, -1, wave.shape[-1]))

        return Module().eval()


def convert(model, folder):
    """Writes htdemucs_fwd.xml and htdemucs_fwd.bin into folder: the model between its transforms,
    converted at the fixed shapes of one segment, weights kept in 32-bit float."""
    import openvino as ov
    import torch

    length = segment_samples(model)
    frames = math.ceil(length / HOP)
    generator = torch.Generator().manual_seed(0)
    spectrum = torch.randn(1, 4, NFFT // 2, frames, generator=generator)
    waveform = torch.randn(1, 2, length, generator=generator) * 0.1

    # Traced once here at the segment's shapes: the trace runs the model once, where the converter's
    # own trace of the module would run it several times. The tracer's warnings say that the
    # shapes become constants, which is what is asked for.
    with torch.no_grad(), warnings.catch_warnings():
        warnings.simplefilter("ignore", torch.jit.TracerWarning)
        traced = torch.jit.trace(BetweenTransforms(model), (spectrum, waveform), check_trace=False)
        converted = ov.convert_model(traced, input=[ov.PartialShape(list(spectrum.shape)),
                                                    ov.PartialShape(list(waveform.shape))])

    for port, name in zip(converted.inputs, ("spectrum", "waveform")):
        port.get_tensor().set_names({name})
    for port, name in zip(converted.outputs, ("source_spectra", "source_waveforms")):
        port.get_tensor().set_names({name})

    expected = {"spectrum": [1, 4, NFFT // 2, frames], "waveform": [1, 2, length],
                "source_spectra": [1, 16, NFFT // 2, frames], "source_waveforms": [1, 8, length]}
    for port in list(converted.inputs) + list(converted.outputs):
        shape = port.get_partial_shape()
        if shape.is_dynamic or [d for d in shape.to_shape()] != expected[port.get_any_name()] \
                or port.get_element_type() != ov.Type.f32:
            raise ModelError(f"the converted model's port {port.get_any_name()} is {shape} "
                             f"{port.get_element_type()}, not {expected[port.get_any_name()]} f32")

    folder = pathlib.Path(folder)
    ov.save_model(converted, str(folder / "htdemucs_fwd.xml"), compress_to_fp16=False)
    return length, frames


def check_conversion(model, folder, tolerance=1e-4):
    """Runs the converted model in OpenVINO, in 32-bit float as the helper does, between Demucs'
    own spectrogram and its inverse on one segment, and compares the sources with the model's own
    forward on the same segment: a model that converted to something else is refused. Returns the
    largest difference as a fraction of the forward's peak."""
    import numpy as np
    import openvino as ov
    import torch

    length = segment_samples(model)
    generator = torch.Generator().manual_seed(1)
    t = torch.arange(length) / model.samplerate
    tones = sum(0.1 * torch.sin(2 * math.pi * f * t + p) for f, p in ((55.0, 0.0), (220.0, 1.0), (1760.0, 2.0)))
    mix = (torch.stack([tones, 0.8 * tones]) + 0.05 * torch.randn(2, length, generator=generator))[None]

    with torch.no_grad():
        expected = model(mix)
        spectrum = model._spec(mix)
        magnitude = model._magnitude(spectrum)

    compiled = ov.Core().compile_model(str(pathlib.Path(folder) / "htdemucs_fwd.xml"), "CPU",
                                       {"INFERENCE_PRECISION_HINT": "f32"})
    outputs = compiled({"spectrum": magnitude.numpy(), "waveform": mix.numpy()})
    spectra = torch.from_numpy(np.asarray(outputs[compiled.output("source_spectra")]))
    waves = torch.from_numpy(np.asarray(outputs[compiled.output("source_waveforms")]))

    sources = len(model.sources)
    batch, _, bins, frames = magnitude.shape
    with torch.no_grad():
        masked = model._mask(spectrum, spectra.reshape(batch, sources, -1, bins, frames))
        converted = waves.reshape(batch, sources, -1, length) + model._ispec(masked, length)

    peak = float(expected.abs().max())
    largest = float((converted - expected).abs().max())
    if not math.isfinite(largest) or not largest <= tolerance * peak:
        raise ModelError(f"the converted model does not compute what the checkpoint computes: on one segment its "
                         f"sources differ from the checkpoint's own by {largest:.3g}, {largest / peak if peak else math.inf:.3g} "
                         f"of their peak {peak:.3g} (at most {tolerance:g} is taken)")
    return largest / peak


# What the restricted reader says when it refuses a global: one it does not know, and one of a
# module it blocks (os.system, the classic payload, is posix.system).
READER_REFUSALS = [
    re.compile(r"Unsupported global: GLOBAL \S+ was not an allowed global by default"),
    re.compile(r"Trying to load unsupported GLOBAL \S+ whose module \S+ is blocked"),
]

# Lines of torch's advice around the reader's words: to re-run without the reader, to read its docs.
TORCH_ADVICE = re.compile(r"weights_only|Weights only load failed|torch\.load|add_safe_globals|safe_globals")


def unpickler_text(error):
    """The restricted reader's own words ("Unsupported global: GLOBAL module.Name ...", "Trying to
    load unsupported GLOBAL posix.system whose module posix is blocked", "Unsupported operand 110"),
    without the advice torch wraps them in."""
    text = str(error)
    for refusal in READER_REFUSALS:
        found = refusal.search(text)
        if found:
            return found.group(0)
    marker = "WeightsUnpickler error: "
    for line in text.splitlines():
        if marker in line:
            return line.split(marker, 1)[1].split(". Please", 1)[0].strip().rstrip(".")
    for line in text.splitlines():
        if line.strip() and not TORCH_ADVICE.search(line):
            return line.strip()
    return type(error).__name__


def first_line(error):
    text = str(error).strip()
    return text.splitlines()[0] if text else type(error).__name__


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    source = parser.add_mutually_exclusive_group()
    source.add_argument("--checkpoint", help="a Demucs htdemucs checkpoint file")
    parser.add_argument("--trust-checkpoint", action="store_true",
                        help="read a checkpoint that names more than weights with Python's full unpickler, "
                             "which runs code the file names")
    source.add_argument("--random-weights", action="store_true",
                        help="the released architecture with seeded random weights (for tests)")
    parser.add_argument("--seed", type=int, default=0, help="the seed of --random-weights")
    parser.add_argument("--out", required=True, help="the folder that gets htdemucs_fwd.xml and .bin")
    arguments = parser.parse_args()

    import torch

    try:
        if arguments.checkpoint:
            note(f"reading the checkpoint {arguments.checkpoint}")
            model = checkpoint_model(arguments.checkpoint, arguments.trust_checkpoint)
        elif arguments.random_weights:
            note(f"htdemucs with random weights (seed {arguments.seed})")
            model = random_model(arguments.seed)
        else:
            model = pretrained_model()

        note(f"htdemucs: {parameter_count(model) / 1e6:.1f} M parameters, segments of "
             f"{segment_samples(model)} samples; converting with OpenVINO")
        length, frames = convert(model, arguments.out)
        note(f"converted: spectrum 4x{NFFT // 2}x{frames}, waveform 2x{length}, 32-bit float")
        difference = check_conversion(model, arguments.out)
        note(f"the converted model computes what the checkpoint computes: on one segment its sources "
             f"differ by {difference:.2g} of their peak")
    except ModelError as error:
        print(f"stem-model: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
