#pragma once

#include <juce_core/juce_core.h>

#include <array>

// What one cached file holds.
struct StemFileDescriptor
{
    juce::int64 numSamples = 0;   // frames in the file
    juce::String md5;             // 32 lowercase hexadecimal characters, empty when not taken
    double sampleRate = 0.0;
    float peakScale = 1.0f;       // gain applied before writing; a reader divides by it

    // Field by field; a sample rate or scale that is not a number is never equal.
    bool operator== (const StemFileDescriptor& other) const noexcept
    {
        return numSamples == other.numSamples
            && md5 == other.md5
            && sampleRate == other.sampleRate
            && peakScale == other.peakScale;
    }

    bool operator!= (const StemFileDescriptor& other) const noexcept { return ! operator== (other); }
};

// Where one track's separated stems are cached on disk and what the cached files hold.
struct StemCacheRecord
{
    bool stemsSaved = false;        // all four stem files were written and their digests taken
    juce::String folderPath;        // full path of the track's cache folder
    juce::String identityKey;       // identity of the separation that made the stems
    StemFileDescriptor OriginalFile;
    StemFileDescriptor VocalsFile;
    StemFileDescriptor DrumsFile;
    StemFileDescriptor BassFile;
    StemFileDescriptor OtherFile;

    // Why the track's cached stems were not used although a record named them (a file or folder
    // the cache reader refused), in the producer's words; set once the record is dropped, which
    // deletes nothing. Never saved: the dropped record is not.
    juce::String refusal;

    bool isEmpty() const noexcept
    {
        const StemFileDescriptor none;
        return ! stemsSaved && folderPath.isEmpty() && identityKey.isEmpty()
            && OriginalFile == none && VocalsFile == none && DrumsFile == none
            && BassFile == none && OtherFile == none;
    }
};

// The processor's nine records, one per track. A message-thread value: its strings never reach the
// audio thread.
using StemCacheTable = std::array<StemCacheRecord, 9>;
