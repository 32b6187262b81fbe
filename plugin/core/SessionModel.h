#pragma once

#include "TrackCount.h"
#include "DrumMachine.h"
#include "LastImportedFile.h"
#include "MidiMapping.h"
#include "ProcessorScalars.h"
#include "PublishedValue.h"
#include "SharedText.h"
#include "StemCacheRecord.h"
#include "TrackRecord.h"

#include <juce_core/juce_core.h>

#include <array>
#include <functional>
#include <atomic>

// The session model: every value a producer sets and the host stores with the song, and the nine
// track records. The processor owns one; the engine, the state writer and reader, the editing
// commands and the views reach it by reference.
//
// Writers: the message thread (undoable actions, state reader, reset) unless a member says
// otherwise. Scalars are atomics that any thread may read; texts go through SharedText (never read
// on the audio thread); large values go through their PublishedValue, whose mailbox the audio
// thread takes from at the start of each block (the MIDI mapping in the audio callback, the others
// in the engine's block entry).
class SessionModel
{
public:
    static constexpr int numMidiNotes = 128;

    SessionModel() = default;
    virtual ~SessionModel() = default;

    // Message thread: refreshes the saved state and tells the host that non-parameter state changed.
    // A model without a host (engine tests) has nobody to tell.
    virtual void notifyHostStateChanged() {}

    // Message thread: the stem-cache track folders that a saved state names with their stems saved
    // (the session's project file, and every state the host took or gave); clean-ups keep them. A
    // model without a host (engine tests) names none.
    virtual juce::StringArray getSavedStemCacheFolders() const { return {}; }

    // Message thread: writes again the stems kept in memory because their stem-cache write failed
    // (the project save asks, space may be back). A model without an engine keeps none.
    virtual void writeUnsavedStemCaches() {}

    // Message thread: stores the default of every value (boot, new and open project).
    void resetToDefaultState();

    // The child `name` of the current session's folder (not created); empty without a session.
    juce::File getSessionChildFile (const juce::String& name) const;

    // A track number clamped into 0..8, and the record it addresses.
    static int clampTrack (int track) noexcept             { return juce::jlimit (0, numTracks - 1, track); }
    TrackRecord& getTrack (int track) noexcept             { return tracks[(size_t) clampTrack (track)]; }
    const TrackRecord& getTrack (int track) const noexcept { return tracks[(size_t) clampTrack (track)]; }

    // The track shown on a page: page p shows track p - 1; the performance page (0) counts as
    // track 0 and pages above 9 as track 8.
    static int trackShownOnPage (int page) noexcept        { return clampTrack (page - 1); }

    SharedText presetName { "Unnamed Preset" };
    std::atomic<bool> isPresetDirty { false };      // changed since the preset was loaded or saved
    std::atomic<int> playbackMode { 1 };            // engine-wide playback mode
    std::atomic<bool> disableGainReduction { false };
    std::atomic<bool> disableLimiter { false };
    Model::SamplerEngineConfig samplerEngineConfig;
    Model::ClickTrack clickTrack;
    PublishedValue<MidiMapping> midiMapping;
    std::atomic<int> activePage { 1 };       // 0 the performance page, 1..9 the track pages
    Model::PerformancePolyphony performancePolyphony;
    Model::PerformanceForceMidiHold performanceForceMidiHold;
    Model::PerformancePlayWithDaw performancePlayWithDaw;
    Model::PerformanceBypassSpacebar performanceBypassSpacebar;
    Model::StopKey stopKey;
    SharedText reelTitle { "Song Name" };
    SharedText producerTag;
    std::atomic<int> sessionNumber { 0 };    // 0 until the session's folder is first needed
    StemCacheTable stemCacheTable;           // message thread only; reaches no other thread
    PublishedValue<Model::DrumMachine> drumMachine;
    std::array<TrackRecord, numTracks> tracks;   // each value names its writers (TrackRecord, ModelScalars)

    // Raised by every edit site after an undoable step; the views rebuild when it changed.
    std::atomic<int> modelRevision { 0 };

    // How often each track's content was replaced as a whole (deleted, or a duplicate written onto
    // it), and how often its audio was (those, and a file imported onto it). An undo step of the
    // track made before then is refused when undone or redone, rather than put onto what replaced
    // it: any step after a whole replacement, a step of what belongs to the audio (chops, saved
    // chops, frames, the name) after an import. `refusedTrack` names the track of the last refusal
    // (-1 for none) for the undo command to say so.
    //
    // An import cannot be undone, but the history hears of it: `onImport` (set by the editor's
    // commands while they exist) records it as a step that undoes nothing (`importRefused` tells
    // the undo command), so that the Ctrl+Z meant for an import never reaches past it unseen.
    // Message thread only; not saved.
    struct TrackReplacements
    {
        std::array<int, numTracks> count {};
        std::array<int, numTracks> audioCount {};
        int refusedTrack = -1;
        bool importRefused = false;
        std::function<void (const juce::String& fileName)> onImport;

        // A file a producer imported replaced the track's audio.
        void noteImport (int track, const juce::String& fileName)
        {
            ++audioCount[(size_t) clampTrack (track)];

            if (onImport)
                onImport (fileName);
        }

        // A delete, or a duplicate written onto the track.
        void noteWholeReplacement (int track)
        {
            ++count[(size_t) clampTrack (track)];
            ++audioCount[(size_t) clampTrack (track)];
        }
    };

    TrackReplacements trackReplacements;

    // The last imported file travels the other way: stored by the import's completion on the audio
    // thread (its only writer); taken by the diagnostics report on the message thread.
    PublishedValue<LastImportedFile> lastImportedFile;

    JUCE_DECLARE_NON_COPYABLE (SessionModel)
};
