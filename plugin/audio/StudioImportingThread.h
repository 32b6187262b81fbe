#pragma once

#include "AudioFileDecoder.h"
#include "ImportLimits.h"

#include "audio/WaveformPeakCache.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

// The import worker: opens the file by its content (only here, never on the audio thread), decodes
// it in chunks through a safe stream, repairs samples that are not finite or far beyond full scale,
// converts it to the session rate (clamping again what the conversion pushed past the ceiling),
// reverses it for a reversed track and computes its waveform peaks. Everything it makes travels in
// its Result; it touches no track state.
//
// What the file's header claims is never trusted for memory: the buffer grows with what decoding
// produced, a file whose size alone shows it would not fit is refused before anything is decoded,
// and a file that ends before its stated length installs what was decoded, with a notice.
//
// Threads: constructed, started and deleted on the message thread. run() alone writes the buffers;
// onProgress, onConversionStart and onComplete are called on this thread. isStale may be called
// from this thread at any time and must be thread-safe: once it returns true (the import was
// cancelled or replaced) the thread stops at its next check and calls onComplete no more.
class StudioImportingThread : public juce::Thread
{
public:
    struct Settings
    {
        juce::String filePath;
        double sessionSampleRate = 48000.0;
        bool fastResample = false;
        bool reverseResult = false;
        int peakCount = 0;
    };

    struct Result
    {
        bool ok = false;
        juce::String reason;                 // why it failed, for the status text
        juce::String notice;                 // what a successful import has to tell: an early end, repaired samples
        juce::String path;
        juce::String fileName;               // without extension, control characters escaped
        double fileSampleRate = 0.0;
        int fileBitDepth = 0;
        double sessionSampleRate = 0.0;      // the rate convertedAudio is at
        bool reversed = false;               // convertedAudio was reversed
        juce::AudioBuffer<float> decodedAudio;     // the file's channels at its own rate
        juce::AudioBuffer<float> convertedAudio;   // the same at the session rate
        std::vector<WaveformPeak> peaks;
        juce::int64 framesStated = 0;        // the length the file states; -1 when it states none
        bool endsEarly = false;              // decodedAudio holds less than that, or the file stops short
        int damagedStretches = 0;            // gaps or damaged frames the decoder skipped
        juce::StringArray decodeNotes;       // what else the decoder had to tell
    };

    // The longest file accepted, in frames: the largest length an AudioBuffer holds.
    static constexpr juce::int64 maxFileLength = ImportLimits::maxFrames;
    static constexpr int chunkFrames = 65536;

    StudioImportingThread (Settings settings,
                           std::function<bool()> isStale,
                           std::function<void (int percent)> onProgress,
                           std::function<void (bool hd)> onConversionStart,
                           std::function<void (Result&&)> onComplete);
    ~StudioImportingThread() override;

    void run() override;

    // Decodes everything the decoder produces into result.decodedAudio, in chunks; false (with
    // result.reason) on failure, when the decoder refuses the file or when shouldStop() turns true.
    // Separate from run() so that a fake decoder can test the limits.
    bool decode (AudioFileDecoder& decoder, Result& result);

private:
    bool shouldStop();
    void report (int percent);
    bool checkSize (const AudioFileDecoder::Format& format, Result& result);
    bool append (const juce::AudioBuffer<float>& chunk, int frames, juce::int64 position, Result& result);
    bool convertAndReverse (Result& result);
    void repairAndDescribe (Result& result);

    Settings settings;
    std::function<bool()> isStale;
    std::function<void (int)> onProgress;
    std::function<void (bool)> onConversionStart;
    std::function<void (Result&&)> onComplete;
    int lastReported = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StudioImportingThread)
};
