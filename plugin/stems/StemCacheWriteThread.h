#pragma once

#include "core/StemCacheRecord.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>

// One queued write of a track's four stems into the stem cache. Filled once with copies of the
// stems (forward in time) by the stem job's result handler, then only moved.
struct StemCacheWriteRequest
{
    int track = 0;
    int64_t stemGeneration = 0;       // the track's stem generation when its separation started
    juce::String identityKey;
    int64_t trackFrames = 0;          // the track's source audio when the request was made
    double trackSampleRate = 0.0;
    juce::AudioBuffer<float> vocals, drums, bass, other;
    double stemSampleRate = 0.0;

    StemCacheWriteRequest() = default;
    StemCacheWriteRequest (StemCacheWriteRequest&&) noexcept = default;
    StemCacheWriteRequest& operator= (StemCacheWriteRequest&&) noexcept = default;
};

// The name of a track's cache folder: "Track <n>", plus " - <name>" where name is the display
// name, or else the last imported file's name without extension, made legal as a file name,
// trimmed, cut to 40 characters and trimmed again.
juce::String makeStemTrackFolderName (int track, const juce::String& displayName, const juce::String& lastImportPath);

// "Stem Cache Write Thread": writes one track's four stems as 24-bit FLAC files into its folder
// directly inside the cache root, each scaled so that no sample exceeds 0.999, and records each
// file's length, rate, scale and digest. A write that fails or is stopped deletes the track folder
// (only a "Track " folder directly inside the root) and the root when it is left empty.
//
// Threads: made and started on the message thread; run writes only its own files and buffers and
// hands its result to the handler on the message thread.
class StemCacheWriteThread final : public juce::Thread
{
public:
    // The record a completed write leaves for its track, with the write's own facts.
    struct Result : StemCacheRecord
    {
        bool ok = false;
        int track = 0;
        int64_t stemGeneration = 0;

        StemCacheRecord toRecord() const { return *this; }
    };

    using ResultHandler = std::function<void (Result)>;

    StemCacheWriteThread (StemCacheWriteRequest request, const juce::File& cacheRoot,
                          const juce::File& trackFolder, ResultHandler handler);

    // Writes the stems on the calling thread; nothing when the thread was asked to exit.
    std::optional<Result> writeStems();

    // One stem into the folder as FLAC, scaled in place; fills entry. False, leaving no file,
    // when nothing can be written or read back.
    bool writeStemFile (const juce::String& stemName, juce::AudioBuffer<float>& stem,
                        StemFileDescriptor& entry, double sampleRate);

private:
    void run() override;

    StemCacheWriteRequest request;
    const juce::File cacheRoot;
    const juce::File trackFolder;
    const ResultHandler handler;

    JUCE_DECLARE_NON_COPYABLE (StemCacheWriteThread)
};
