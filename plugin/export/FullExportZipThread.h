#pragma once

#include "ExportWorker.h"

#include "OfflineTrackRender.h"

#include "core/StemCacheRecord.h"
#include "core/StemTable.h"
#include "shared/stems/StemSeparationBackend.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

// "Full Export Zip Thread": one track as six files, " (Effected)" (rendered with its speed,
// pitch, tempo and effects), " (Original)" (its audio as stored) and its four stems (" (Vocals)",
// " (Drums)", " (Bass)", " (Other)"), packed into one zip (mode 0) or written into a folder under
// a base name made unique (mode 1: "Beat 2" when any "Beat (...)" part exists, and so on). The
// stems come from the track's stem cache when the cache's reader takes every cached file,
// otherwise from a separation run as the stem jobs run theirs; when that fails too, the failure
// says why the cached stems were not taken.
//
// Threads: built on the message thread, then only read by its own thread; stopped and deleted by
// its owner on the message thread.
class FullExportZipThread : public ExportWorker
{
public:
    // The parts: the effected and the original mix, then the stems in the stem table's order.
    static constexpr int numParts = 2 + numStems;

    // What a part's file name adds to the base: " (Effected)", " (Original)", " (Vocals)", ...
    static juce::String partSuffix (int index);

    FullExportZipThread();
    ~FullExportZipThread() override;

    std::shared_ptr<const juce::AudioBuffer<float>> source;   // the track's audio as stored (not reversed)
    bool isReversed = false;                                  // only the Effected part is reversed
    double sourceSampleRate = 44100.0;
    TrackRenderJob render;                  // the Effected part's settings; every part's format, depth and comment
    int exportMode = 0;                     // 0 zip, 1 folder
    juce::File destination;                 // the zip file, or the folder
    juce::String baseName;                  // mode 1
    juce::StringArray partPaths;            // explicit paths, part by part; empty: the usual names
    int targetSampleRate = 0;               // 0 or less keeps each part's own rate
    StemCacheRecord stemCacheRecord;
    StemSeparation::BackendFactory makeBackend;

private:
    struct Stem
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
    };

    bool doExport() override;
    juce::String settleBaseName() const;
    bool loadCachedStems();
    bool separateStems();
    bool renderEffected (const juce::File& file, int progressStart, int progressSpan);
    bool encodeBufferToFile (const juce::AudioBuffer<float>& audio, double rate, const juce::File& file);
    bool packZip (const juce::Array<juce::File>& parts, const juce::String& base);
    juce::File partFile (int index, const juce::File& folder, const juce::String& base) const;

    std::array<Stem, numStems> stems;   // in the stem table's order
    juce::String cacheMiss;         // why the cached stems were not taken: "Drums: its file is missing"

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FullExportZipThread)
};
