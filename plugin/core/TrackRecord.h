#pragma once

#include "ChopFrames.h"
#include "ChopPoints.h"
#include "EffectsRack.h"
#include "ModelScalars.h"
#include "PublishedValue.h"
#include "SavedChops.h"
#include "SharedText.h"
#include "TrackDisplayName.h"

// One track's part of the session model. The processor holds nine, indexed 0..8, for its whole
// life; a record is never copied or rebuilt, only stored into.
//
// Threads: scalar fields are atomics, stored by the message thread and read anywhere; the few with a
// second writer (speed, pitch and tempo offset from mapped MIDI controllers; the reverse flag; the
// stem selection) say so and give the rule at their declaration in ModelScalars.h. The texts are
// SharedText: message thread writes, never read on the audio thread. Each large value is a
// PublishedValue with one writer, the message thread (edits, the state reader, chop analysis
// results delivered there, the reversal's mirroring of chops), whose working copy it is; the audio
// thread only takes the copy its mailbox holds.
//
// About 370 kB: keep records inside their owner, never on an audio thread's stack.
struct TrackRecord
{
    TrackRecord() = default;

    Model::Speed speed;
    Model::Pitch pitch;
    Model::Tempo tempo;
    Model::OriginalTempo originalTempo;
    Model::Key key;
    TrackReverb reverb;
    Model::Reverse reverse;
    Model::StemMode stemMode;

    SharedText lastImportPath;   // full path of the file last imported onto the track
    SharedText displayName;      // Model::TrackDisplayName's text

    Model::ChopCount chopCount;
    Model::ChopMode chopMode;
    Model::TrackPolyphony polyphony;
    Model::TrackTriggerMode triggerMode;
    Model::TrackVelocityToVolume velocityToVolume;
    Model::TrackAutoRoundTempo autoRoundTempo;

    PublishedValue<Model::ChopPoints> chopPoints;
    PublishedValue<Model::SavedChops> savedChops;
    PublishedValue<Model::ChopFrames> chopFrames;
    PublishedValue<Model::EffectsRack> effectsRack;

    // Message thread.
    Model::TrackDisplayName getDisplayName() const             { return { displayName.get() }; }
    void storeDisplayName (const Model::TrackDisplayName& name) { displayName.set (name.displayName); }

    // How the track is shown: its display name, else the name of its last imported file without
    // extension, else "Audio Track " and its letter (A for track 0). Not for the audio thread.
    juce::String getShownName (int track) const;

    // Message thread: stores every default through the stores of the record, so each large value's
    // revision advances and its default reaches the audio thread.
    void resetToDefaults();

    JUCE_DECLARE_NON_COPYABLE (TrackRecord)
};
