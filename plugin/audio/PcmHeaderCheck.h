#pragma once

#include <juce_core/juce_core.h>

// Where a WAV (RIFF or RF64) or AIFF (AIFF or AIFF-C) file keeps its samples and how they are coded,
// as the header check found them.
struct PcmLayout
{
    enum class Container { wav, aiff };

    Container container = Container::wav;
    bool floatingPoint = false;
    bool littleEndian = true;
    int channels = 0;
    int bytesPerSample = 0;           // the sample's container: 1 to 4, or 4 or 8 for floats
    double sampleRate = 0.0;
    juce::int64 dataStart = 0;        // file offset of the first frame
    juce::int64 framesStated = 0;     // what the header claims
    juce::int64 framesPresent = 0;    // the whole frames the file holds, at most framesStated
    juce::int64 framesUnderstated = -1; // RF64 whose samples run past what its ds64 chunk states:
                                        // the frames it states (the rest are read too); else -1

    int bytesPerFrame() const noexcept { return channels * bytesPerSample; }

    // A minimal header in the layout's own container that states only the channels, rate,
    // coding and framesPresent, for a framework reader to read the data behind it. Not for
    // 64-bit floats, which no framework reader decodes.
    juce::MemoryBlock rebuildHeader() const;
};

// Checks the header of a WAV/RF64 or AIFF/AIFC file before any framework reader sees it: walks its
// chunks within the file's real size and refuses, with a reason, what the readers cannot decode
// safely or at all (see ImportLimits for the rates and channel counts). Metadata chunks are
// skipped, never parsed. Integer samples of 1 to 32 bits are taken in their whole-byte containers
// (12 bits in 16, as both formats store them); floats of 32 and 64 bits.
class PcmHeaderCheck
{
public:
    struct Result
    {
        bool isPcmContainer = false;   // false: not WAV or AIFF; the other fields are unset
        juce::String refusal;          // empty when accepted
        PcmLayout layout;
    };

    // Reads from the stream's start; leaves its position anywhere.
    static Result check (juce::InputStream& file);
};
