#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// One MPEG audio frame header (layers I to III of MPEG-1, MPEG-2 and MPEG-2.5), as the four bytes
// at a frame's start describe it. Plain data; parse() and the run search read memory only.
struct MpegFrameHeader
{
    int version = 0;          // 1 for MPEG-1, 2 for MPEG-2, 25 for MPEG-2.5
    int layer = 0;            // 1, 2 or 3
    int sampleRate = 0;
    int bitrate = 0;          // bits per second; 0 for free format, whose size the next header shows
    bool padded = false;
    int channels = 0;
    int frameBytes = 0;       // 0 for free format
    int samplesPerFrame = 0;

    // The header at bytes (at least 4), or none when they are not one.
    static std::optional<MpegFrameHeader> parse (const juce::uint8* bytes);

    // True when other belongs to the same stream: same version, layer, rate and channel count.
    bool matches (const MpegFrameHeader& other) const noexcept;

    // The offset of the first of a run of consistent frames in data, searching from `from`, or -1.
    // A run is at least three frames, each header where the last frame ends; two when they end
    // exactly at the end of the data and that is the file's end. A free-format frame's size is read
    // from the data (the distance to the next header of the stream, at least the smallest frame
    // its version, layer and rate allow), so a pattern that repeats inside other data, as in a
    // video, makes one of any size it repeats at: its run must be eight frames long.
    static juce::int64 findRun (const juce::uint8* data, size_t size, size_t from, bool dataEndsTheFile);

    // The most bytes that findRun needs from a run's start to accept it.
    static constexpr int longestRunBytes = 8 * 3456;

    // The smallest frame the stream's version, layer and rate allow, for a claim's plausibility.
    int smallestFrameBytes() const noexcept;
};
