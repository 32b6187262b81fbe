#pragma once

#include "import/HostileFiles.h"

#include "core/StemCacheRecord.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <vector>

// Stem cache files that lie, each with the record a writer would have left to match it (its
// stated length and rate, its digest): the shapes the cache reader's tests and its fuzzers start
// from. A genuine stem is a second of a stereo tone at 44.1 kHz, written as the cache writes it
// (24-bit FLAC), or as the older forms did (16-bit WAV).
namespace HostileStemFiles
{
constexpr double rate = 44100.0;
constexpr int frames = 44100;

struct Shape
{
    const char* name;
    juce::MemoryBlock bytes;
    bool flac = true;               // named ".flac", else ".wav"
    StemFileDescriptor entry;       // as the writer would have recorded the file
    const char* failure = nullptr;  // a phrase of the reader's text; null for a file it takes
};

inline juce::String digestOf (const juce::MemoryBlock& bytes)
{
    return juce::MD5 (bytes).toHexString().toLowerCase();
}

inline StemFileDescriptor recordOf (const juce::MemoryBlock& bytes, juce::int64 statedFrames, double statedRate = rate)
{
    return { statedFrames, digestOf (bytes), statedRate, 1.0f };
}

inline juce::MemoryBlock genuineFlac (int channels = 2, int length = frames)
{
    juce::FlacAudioFormat flac;
    return HostileFiles::encode (flac, HostileFiles::tone (channels, length), rate, 24, 5);
}

inline juce::MemoryBlock genuineWav (int channels = 2, int length = frames)
{
    using namespace HostileFiles;
    return wav ({ { "fmt ", fmt (1, channels, (juce::uint32) rate, 16) }, { "data", samples (tone (channels, length), Coding::int16) } });
}

// Where a FLAC file's first audio frame begins: after "fLaC" and its metadata blocks.
inline size_t flacAudioStart (const juce::MemoryBlock& flac)
{
    const auto* bytes = static_cast<const juce::uint8*> (flac.getData());
    size_t at = 4;

    for (bool last = false; ! last && at + 4 <= flac.getSize();)
    {
        last = (bytes[at] & 0x80) != 0;
        at += 4 + (((size_t) bytes[at + 1] << 16) | ((size_t) bytes[at + 2] << 8) | bytes[at + 3]);
    }

    return juce::jmin (at, flac.getSize());
}

// The FLAC file with its STREAMINFO stating `total` frames (36 bits from byte 21 on).
inline juce::MemoryBlock flacStating (juce::MemoryBlock flac, juce::int64 total)
{
    auto* bytes = static_cast<juce::uint8*> (flac.getData());
    bytes[21] = (juce::uint8) ((bytes[21] & 0xf0) | ((total >> 32) & 0x0f));

    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = (juce::uint8) (total >> (24 - 8 * i));

    return flac;
}

// A 16-bit WAV of `dataBytes` bytes of tone whose format states `channels` and whose data chunk
// states `statedDataBytes` (-1: what it holds).
inline juce::MemoryBlock wavStating (int channels, size_t dataBytes, juce::int64 statedDataBytes = -1)
{
    using namespace HostileFiles;
    auto data = samples (tone (2, (int) (dataBytes / 4) + 1), Coding::int16);
    data.setSize (dataBytes);
    return wav ({ { "fmt ", fmt (1, channels, (juce::uint32) rate, 16, 0, channels * 2) }, { "data", data, statedDataBytes } });
}

// The genuine stems last `length` frames (the fuzzers' seeds are shorter, so that they run fast);
// the WAV files that lie about their channels and data are the 176 KB the hold-out found them at.
inline std::vector<Shape> shapes (int length = frames)
{
    using HostileFiles::head;
    const auto flac = genuineFlac (2, length);
    const auto wav = genuineWav (2, length);
    const auto audioStart = flacAudioStart (flac);
    const auto claimsAllFrames = flacStating (flac, 2147483647);
    const auto claims100M = flacStating (flac, 100000000);
    const auto claimsTenTimes = flacStating (flac, 10 * length);
    const auto wav4GB = wavStating (2, 176400, 0xfffffff0);
    const auto wav64 = wavStating (64, 176000, 0x7fffffff);
    const auto wav65535 = wavStating (65535, 176000, 0x7fffffff);
    auto seekTablePastTheEnd = HostileFiles::withMetadataBlock (flac, 3, juce::MemoryBlock (18, true));
    static_cast<juce::uint8*> (seekTablePastTheEnd.getData())[43] = 0xff;   // its length: 16 MB
    const auto cutFlac = head (flac, flac.getSize() / 2);
    const auto flacShort7 = head (flac, flac.getSize() - 7);
    const auto flacHeader = head (flac, audioStart);
    const auto wavHeader = wavStating (2, 0, 4 * length);
    const auto cutWav = head (wav, wav.getSize() / 2);

    auto nan = HostileFiles::tone (2, 100);
    nan.setSample (1, 50, std::numeric_limits<float>::quiet_NaN());
    const auto nanWav = HostileFiles::wav ({ { "fmt ", HostileFiles::fmt (3, 2, (juce::uint32) rate, 32) },
                                             { "data", HostileFiles::samples (nan, HostileFiles::Coding::float32) } });
    auto denormal = recordOf (flac, length);
    denormal.peakScale = 1.0e-40f;

    // Scales no writer applies: each would lift the stem far above +24 dBFS, and counts as 1.
    auto tinyScale = recordOf (flac, length), smallestNormalScale = recordOf (flac, length);
    tinyScale.peakScale = 1.0e-3f;
    smallestNormalScale.peakScale = std::numeric_limits<float>::min();

    auto loud = HostileFiles::tone (2, 100);
    loud.setSample (0, 40, 1.0e6f);
    loud.setSample (1, 60, -1.0e6f);
    const auto loudWav = HostileFiles::wav ({ { "fmt ", HostileFiles::fmt (3, 2, (juce::uint32) rate, 32) },
                                              { "data", HostileFiles::samples (loud, HostileFiles::Coding::float32) } });

    return {
        { "a genuine FLAC stem", flac, true, recordOf (flac, length) },
        { "a genuine WAV stem", wav, false, recordOf (wav, length) },
        { "a denormal scale", flac, true, denormal },
        { "a scale of 1e-3", flac, true, tinyScale },
        { "the smallest normal scale", flac, true, smallestNormalScale },
        { "a FLAC claiming 2^31-1 frames", claimsAllFrames, true, recordOf (claimsAllFrames, 2147483647), "more than its file of" },
        { "a FLAC claiming 100 M frames", claims100M, true, recordOf (claims100M, 100000000), "more than its file of" },
        { "a FLAC claiming ten times its frames", claimsTenTimes, true, recordOf (claimsTenTimes, 10 * length),
          "ends early: it decodes to " },
        { "a WAV claiming 4 GB of data", wav4GB, false, recordOf (wav4GB, 0xfffffff0 / 4), "ends early: it holds 44100 frames" },
        { "a 176 KB WAV claiming 64 channels", wav64, false, recordOf (wav64, 0x7fffffff / 128), "has 64 channels" },
        { "a 176 KB WAV claiming 65,535 channels", wav65535, false, recordOf (wav65535, 0x7fffffff / 131070), "65,535 channels" },
        { "a FLAC whose seek table runs past its end", seekTablePastTheEnd, true, recordOf (seekTablePastTheEnd, length),
          "stream information cannot be read" },
        { "half a FLAC", cutFlac, true, recordOf (cutFlac, length), "ends early" },
        { "a FLAC missing its last 7 bytes", flacShort7, true, recordOf (flacShort7, length), "ends early" },
        { "a header-only FLAC", flacHeader, true, recordOf (flacHeader, length), "ends early: it decodes to 0 frames" },
        { "a header-only WAV", wavHeader, false, recordOf (wavHeader, length), "holds no audio" },
        { "half a WAV", cutWav, false, recordOf (cutWav, length), "ends early" },
        { "a WAV holding a NaN", nanWav, false, recordOf (nanWav, 100), "not finite" },
        { "a float WAV of +-1e6", loudWav, false, recordOf (loudWav, 100), "exceed +24 dBFS" },
    };
}
}
