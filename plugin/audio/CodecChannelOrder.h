#pragma once

// Vorbis streams, and Opus streams of mapping families 0 and 1, carry 3 to 8 channels in the
// codec's own order (front left, centre, front right, then the sides and rears, the LFE last); the
// rest of the import, like WAV, FLAC and AIFF files, has the WAV order (front left, front right,
// centre, LFE, rears, sides). The decoders of those codecs hand their channels on in the WAV order,
// so a source plays the same channels whatever its format. Other counts, and the Opus families
// that define no layout of speakers (2 and 255), keep their order.
namespace CodecChannelOrder
{
    // The decoded channel that goes into channel `wavChannel` of `channels`, for a stream in the
    // codec's order.
    int sourceOf (int channels, int wavChannel) noexcept;

    // Whether an Opus stream of this mapping family has the codec's order.
    constexpr bool opusFamilyHasCodecOrder (int family) noexcept { return family == 0 || family == 1; }
}
