"""Makes the stem tests' models: genuine IR files written by the inference runtime's own Python API.

    python make_stem_test_models.py OUTPUT_FOLDER

The band-split model has the port geometry of the Demucs model the stem helper runs: a spectral
input [1, 4, 2048, T] (two channels' complex spectra as four real channels), a waveform input
[1, 2, L], a spectral output [1, 16, 2048, T] (four sources of four channels) and a waveform output
[1, 8, L] (four sources of two channels), with T = ceil(L / 1024). Each source passes one fixed
band of frequency bins of the spectral input unchanged and nothing else; the waveform outputs are
zero. Every bin belongs to exactly one source, so the four sources add up to the input.

The other models are wrong in one way each, for the inference engine's refusals (one of them,
dynamic_shapes, is the band split exported without fixed sizes). Each model is
written as NAME.xml and NAME.bin; band_split.json records the bands and segment lengths.
"""
import json
import os
import sys

import numpy as np
import openvino as ov
import openvino.runtime.opset13 as ops

CHANNELS = 2
FREQUENCY_BINS = 2048
HOP = 1024
SOURCES = 4
SHORT_SEGMENT = 44100   # one second: several segments in a short test signal
FULL_SEGMENT = 343980   # the Demucs model's own segment length

# [first bin, end bin) of each source, in the model's source order (drums, bass, other, vocals).
BANDS = [(16, 64), (0, 16), (256, 2048), (64, 256)]


def frames_for(segment):
    return (segment + HOP - 1) // HOP


def spectral_parameter(name, channels, frames, element=ov.Type.f32):
    return ops.parameter([1, 2 * channels, FREQUENCY_BINS, frames], element, name=name)


def waveform_parameter(name, channels, segment, element=ov.Type.f32):
    return ops.parameter([1, channels, segment], element, name=name)


def named(node, name):
    node.output(0).get_tensor().set_names({name})
    return node


def band_mask(channels, sources):
    mask = np.zeros([1, sources * 2 * channels, FREQUENCY_BINS, 1], dtype=np.float32)
    for source in range(sources):
        first, end = BANDS[source % len(BANDS)]
        mask[0, source * 2 * channels:(source + 1) * 2 * channels, first:end, 0] = 1.0
    return mask


def band_split_outputs(spectral, waveform, channels, sources):
    """Each source's band of the spectral input, and zero waveforms of the same length."""
    spectral_copies = ops.concat([spectral] * sources, axis=1)
    spectral_out = ops.multiply(spectral_copies, ops.constant(band_mask(channels, sources)))
    waveform_copies = ops.concat([waveform] * sources, axis=1)
    waveform_out = ops.multiply(waveform_copies, ops.constant(np.zeros([1, 1, 1], dtype=np.float32)))
    return named(spectral_out, "spectral_sources"), named(waveform_out, "waveform_sources")


def band_split(segment, channels=CHANNELS, sources=SOURCES, frames=None):
    frames = frames_for(segment) if frames is None else frames
    spectral = spectral_parameter("spectral", channels, frames)
    waveform = waveform_parameter("waveform", channels, segment)
    outputs = band_split_outputs(spectral, waveform, channels, sources)
    return ov.Model(list(outputs), [spectral, waveform], "band_split")


def three_inputs(segment):
    spectral = spectral_parameter("spectral", CHANNELS, frames_for(segment))
    waveform = waveform_parameter("waveform", CHANNELS, segment)
    extra = ops.parameter([1, 1], ov.Type.f32, name="extra")
    outputs = band_split_outputs(spectral, waveform, CHANNELS, SOURCES)
    return ov.Model(list(outputs), [spectral, waveform, extra], "three_inputs")


def two_waveform_inputs(segment):
    first = waveform_parameter("waveform", CHANNELS, segment)
    second = waveform_parameter("waveform_again", CHANNELS, segment)
    both = ops.concat([first, second], axis=1)
    spectral_out = ops.reshape(both, [1, 2 * CHANNELS, 1, segment], special_zero=False)
    waveform_out = ops.multiply(both, ops.constant(np.zeros([1, 1, 1], dtype=np.float32)))
    return ov.Model([spectral_out, waveform_out], [first, second], "two_waveform_inputs")


def two_spectral_outputs(segment):
    spectral = spectral_parameter("spectral", CHANNELS, frames_for(segment))
    waveform = waveform_parameter("waveform", CHANNELS, segment)
    spectral_out, _ = band_split_outputs(spectral, waveform, CHANNELS, SOURCES)
    again = ops.multiply(spectral_out, ops.constant(np.ones([1, 1, 1, 1], dtype=np.float32)))
    return ov.Model([spectral_out, again], [spectral, waveform], "two_spectral_outputs")


def f16_graph(segment):
    spectral = spectral_parameter("spectral", CHANNELS, frames_for(segment), ov.Type.f16)
    waveform = waveform_parameter("waveform", CHANNELS, segment, ov.Type.f16)
    spectral_out = ops.multiply(ops.concat([spectral] * SOURCES, axis=1),
                                ops.constant(band_mask(CHANNELS, SOURCES).astype(np.float16)))
    waveform_out = ops.multiply(ops.concat([waveform] * SOURCES, axis=1),
                                ops.constant(np.zeros([1, 1, 1], dtype=np.float16)))
    return ov.Model([spectral_out, waveform_out], [spectral, waveform], "f16_graph")


def f16_outputs(segment):
    spectral = spectral_parameter("spectral", CHANNELS, frames_for(segment))
    waveform = waveform_parameter("waveform", CHANNELS, segment)
    outputs = band_split_outputs(spectral, waveform, CHANNELS, SOURCES)
    converted = [ops.convert(output, ov.Type.f16) for output in outputs]
    return ov.Model(converted, [spectral, waveform], "f16_outputs")


def short_spectral_output(segment):
    """Right inputs, but a spectral output of one source only."""
    spectral = spectral_parameter("spectral", CHANNELS, frames_for(segment))
    waveform = waveform_parameter("waveform", CHANNELS, segment)
    spectral_out = ops.multiply(spectral, ops.constant(band_mask(CHANNELS, 1)))
    waveform_out = ops.multiply(ops.concat([waveform] * SOURCES, axis=1),
                                ops.constant(np.zeros([1, 1, 1], dtype=np.float32)))
    return ov.Model([spectral_out, waveform_out], [spectral, waveform], "short_spectral_output")


def dynamic_shapes():
    """The band split exported without fixed sizes: its time axes are left open."""
    spectral = ops.parameter(ov.PartialShape([1, 2 * CHANNELS, FREQUENCY_BINS, -1]), ov.Type.f32, name="spectral")
    waveform = ops.parameter(ov.PartialShape([1, CHANNELS, -1]), ov.Type.f32, name="waveform")
    outputs = band_split_outputs(spectral, waveform, CHANNELS, SOURCES)
    return ov.Model(list(outputs), [spectral, waveform], "dynamic_shapes")


def models():
    short = SHORT_SEGMENT
    return {
        "band_split_short": band_split(short),
        "band_split_full": band_split(FULL_SEGMENT),
        "three_inputs": three_inputs(short),
        "two_waveform_inputs": two_waveform_inputs(short),
        "two_spectral_outputs": two_spectral_outputs(short),
        "three_channels": band_split(short, channels=3),
        "three_sources": band_split(short, sources=3),
        "wrong_frames": band_split(short, frames=frames_for(short) + 1),
        "f16_graph": f16_graph(short),
        "f16_outputs": f16_outputs(short),
        "short_spectral_output": short_spectral_output(short),
        "dynamic_shapes": dynamic_shapes(),
        "one_sample_segment": band_split(1),
        # 2^31 samples per segment: more than a 32-bit count holds. Never compiled.
        "huge_segment": band_split(2 ** 31),
    }


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_stem_test_models.py OUTPUT_FOLDER")
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, model in models().items():
        ov.save_model(model, os.path.join(folder, name + ".xml"), compress_to_fp16=False)
    with open(os.path.join(folder, "band_split.json"), "w") as description:
        json.dump({"bands": BANDS, "shortSegment": SHORT_SEGMENT, "fullSegment": FULL_SEGMENT,
                   "runtime": ov.get_version()}, description, indent=1)


if __name__ == "__main__":
    main()
