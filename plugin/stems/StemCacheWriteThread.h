#pragma once

#include "core/StemCacheRecord.h"
#include "platform/linux/FolderHandle.h"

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
// file's length, rate, scale and digest. Nothing below the session folder is followed: the root,
// the track folder and every file are reached from open folder handles, and a link at the root,
// at the track folder or at a stem's name fails the write with its reason before anything is
// written. The stems go into a new hidden folder beside the track folder, each file synced before
// its digest is taken; only a write whose every file is whole takes the track folder's place, in
// one exchange that keeps the folder it displaced (the track's earlier cache, which the record may
// still name) under the hidden name until the completion says what becomes of it. A write that
// fails or is stopped removes its hidden folder, and the root when it is left empty, and leaves
// the track folder as it was; a failed one hands its request back, its stems as they came, so that
// the stems can be written once the cause is gone.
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
        juce::String failure;         // why the write failed, as words after "because": "the disk is full"
        juce::String displacedName;   // the hidden name of the folder this write took the place of
        StemCacheWriteRequest unwritten;   // a failed write's request, its stems as they came, for another try

        StemCacheRecord toRecord() const { return *this; }
    };

    using ResultHandler = std::function<void (Result)>;

    StemCacheWriteThread (StemCacheWriteRequest request, const juce::File& cacheRoot,
                          const juce::File& trackFolder, ResultHandler handler);

    // Writes the stems on the calling thread; nothing when the thread was asked to exit.
    std::optional<Result> writeStems();

    // One stem ("Vocals") into folder as its FLAC file ("<track folder> - Vocals.flac"), scaled in
    // place; fills entry. Why not (words after "because"), leaving no file, when it cannot be
    // written whole, synced and read back; empty when written.
    juce::String writeStemFile (const FolderHandle& folder, const juce::String& stemName, juce::AudioBuffer<float>& stem,
                                StemFileDescriptor& entry, double sampleRate);

    // Bytes the files of a write may take together before a write fails as on a full disk (-1:
    // the disk's own limit). Tests fill the disk with it at each point of a write.
    juce::int64 spaceLeftForTests = -1;

private:
    void run() override;

    // Checks what stands at the track folder's name; why it may not be written, or empty.
    juce::String checkTrackFolder (const FolderHandle& root) const;

    // Puts the written folder in the track folder's place; why not, or empty. uninstall takes it
    // back to its hidden name, and the folder it displaced back to the track folder's.
    juce::String install (const FolderHandle& root, const juce::String& staging, Result& result) const;
    void uninstall (const FolderHandle& root, const juce::String& staging, Result& result) const;

    StemCacheWriteRequest request;
    const juce::File cacheRoot;
    const juce::File trackFolder;
    const ResultHandler handler;

    JUCE_DECLARE_NON_COPYABLE (StemCacheWriteThread)
};
