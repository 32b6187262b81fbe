#pragma once

#include <juce_core/juce_core.h>

// One audio file decoded from start to end, a block at a time. The import believes only what a
// decoder produced: the length the file states is a claim to compare with, never a size to
// allocate. A decoder reads its file through a SafeAudioFileStreams::SafeFileInputStream, so a
// cancellation or a file that shrinks ends it as a stream failure.
//
// One thread at a time (the import worker) uses a decoder.
class AudioFileDecoder
{
public:
    // What the file holds, known once the decoder is open.
    struct Format
    {
        double sampleRate = 0.0;
        int channels = 0;
        int bitsPerSample = 0;          // of the file's coding, for the status; 32 for lossy codecs
        juce::int64 statedFrames = -1;  // the length the file claims; -1 when it claims none
        juce::int64 minimumFrames = 0;  // what the file's size alone shows it must decode to
    };

    // How the decoding went, final once decode() returned 0.
    struct Report
    {
        bool streamFailed = false;      // cancelled, or the file could not be read
        bool endsEarly = false;         // the data stops before the end it announced
        int damagedStretches = 0;       // gaps or damaged frames skipped in the middle
        juce::StringArray notes;        // what else the notice must say: parts left out, misstated depths
        juce::String refusal;           // not empty: nothing may be installed, for this reason
    };

    virtual ~AudioFileDecoder() = default;

    const Format& getFormat() const noexcept { return format; }
    const Report& getReport() const noexcept { return report; }

    // Writes up to maxFrames frames into dest[0 .. channels) and returns how many; 0 once the file
    // has no more (or on a failure, which the report then names).
    virtual int decode (float* const* dest, int maxFrames) = 0;

    // How far through its file the decoder is, 0 to 1.
    virtual double getProgress() const = 0;

protected:
    // The share of the stream read so far, for decoders that cannot count frames ahead.
    static double shareRead (juce::InputStream& stream)
    {
        const auto total = stream.getTotalLength();
        return total > 0 ? juce::jlimit (0.0, 1.0, (double) stream.getPosition() / (double) total) : 1.0;
    }

    Format format;
    Report report;
};
