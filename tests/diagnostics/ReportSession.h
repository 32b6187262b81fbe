#pragma once

#include "core/ApplicationPaths.h"
#include "core/SettingsManager.h"
#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <juce_audio_basics/juce_audio_basics.h>

// A session the report tests describe: nine tracks in different states (audio on the first three,
// effects, saved chops with edited settings, a chop frame, stems in every state, a stem cache on
// disk), a held note, a claimed session folder, settings, a pending dialog, External Record and
// the reel recorder idle. Prepared at 48 kHz; the engine has run a few blocks.
namespace ReportSession
{
inline void installAudio (PluginProcessor& processor, int track, int frames)
{
    juce::AudioBuffer<float> audio (2, frames);

    for (int i = 0; i < frames; ++i)
    {
        audio.setSample (0, i, 0.25f * std::sin (0.03f * (float) i));
        audio.setSample (1, i, 0.25f * std::sin (0.02f * (float) i));
    }

    auto& engine = *processor.engine;
    {
        const auto mark = engine.markAudioThread();
        EngineParts (engine).jobs().audioSwaps.swapTrackAudio (track, audio);
        EngineParts (engine).voice().freeBins.park (audio);
    }
    EngineParts (engine).voice().tracks[(size_t) track].recordedPosition = frames;
}

inline void runBlocks (PluginProcessor& processor, int count)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int i = 0; i < count; ++i)
        processor.processBlock (buffer, midi);
}

inline SavedChop savedChop (int id, double start, double end, const char* name)
{
    SavedChop chop;
    chop.id = id;
    chop.startPercent = start;
    chop.endPercent = end;
    chop.setName (name);
    return chop;
}

inline void build (PluginProcessor& p, const juce::File& home)
{
    p.setRateAndBufferSizeDetails (48000.0, 256);   // as a host does before it prepares
    p.prepareToPlay (48000.0, 256);

    for (int t = 0; t < 3; ++t)
        installAudio (p, t, 48000 * (t + 1));

    runBlocks (p, 4);

    // Track 1: the shown track, with edited settings, three saved chops, a frame and effects.
    auto& a = p.tracks[0];
    a.speed.speedSemitone = 2.0f;
    a.pitch.pitchSemitone = -1.5f;
    a.tempo.bpmPlusMinus = 3.0f;
    a.key.originalKey = 5;
    a.key.isMinor = true;
    a.reverb.UseReverb = true;
    a.reverb.ReverbType = 2;
    a.lastImportPath.set (home.getChildFile ("Samples/break.wav").getFullPathName());
    a.stemMode.stemMode = 19;
    {
        Model::SavedChops chops;
        chops.chops[0] = savedChop (7, 10.0, 20.0, "Intro");
        chops.chops[1] = savedChop (8, 15.0, 25.0, "Hit");
        chops.chops[1].pitchSemitoneOffset = 2.0f;
        chops.chops[1].isReversed = true;
        chops.chops[2] = savedChop (9, 25.0, 40.0, "Tail");
        chops.chops[2].envelopeDecaySeconds = 0.2f;
        chops.chops[2].volumeLane.count = 3;
        chops.chops[2].chopFadeOutSeconds = 0.01f;
        chops.count = 3;
        a.savedChops.store (chops);

        Model::ChopFrames frames;
        frames.frames[0] = { 10.0, 95.0, 2, 92.5f };
        frames.count = 1;
        a.chopFrames.store (frames);

        Model::EffectsRack rack;
        rack.FilterEnabled = true;
        rack.FilterCutoffHz = 1200.0f;
        rack.FilterResonance = 0.7f;
        rack.DelayEnabled = true;
        rack.DelayFeedback = 0.35f;
        rack.DelayMix = 0.3f;
        rack.EqEnabled = true;
        rack.EqLowBandSlope = 1;
        rack.EqBand0FreqHz = 80.0f;
        rack.EqBand3GainDb = 3.0f;
        rack.EqHighBandType = 1;
        a.effectsRack.store (rack);
    }

    // Track 2: polyphonic gate with a name, odd effect values.
    auto& b = p.tracks[1];
    b.polyphony.isPolyphonic = true;
    b.triggerMode.mode = 1;
    b.velocityToVolume.enabled = false;
    b.displayName.set ("Lead");
    b.stemMode.stemMode = 2;
    {
        Model::EffectsRack rack;
        rack.BitCrushEnabled = true;
        rack.BitCrushAmount = 0.999f;
        rack.FormantEnabled = true;
        rack.FreqShiftEnabled = true;
        rack.NoiseEnabled = true;
        rack.NoiseWhite = 0.257f;
        rack.NoiseDust = 0.005f;
        b.effectsRack.store (rack);
    }

    // Track 7: nothing shown in its rack, locked and frozen points and a ranked stem pair.
    {
        Model::EffectsRack rack;
        rack.ShownKeys.fill (false);
        p.tracks[6].effectsRack.store (rack);
        p.tracks[6].autoRoundTempo.enabled = false;
    }
    {
        auto points = std::make_unique<Model::ChopPoints> (p.tracks[7].chopPoints.get());
        points->points[3].locked = true;
        points->points[40].locked = true;
        points->points[5].frozen = true;
        points->stemCombos[1].mask = 3;
        p.tracks[7].chopPoints.store (*points);
    }
    p.tracks[5].lastImportPath.set ("/media/samples/loop.flac");

    // Stems in every state; the first track's stems are cached on disk.
    const int statuses[] { 2, 5, 1, 3, 4, 6, 0, 0, -1 };
    const int progress[] { 100, 100, 40, 0, 0, 0, 0, 0, 0 };

    for (int t = 0; t < numTracks; ++t)
    {
        p.jobs.stemSeparationStatus[(size_t) t] = statuses[t];
        p.jobs.stemSeparationProgress[(size_t) t] = progress[t];
    }

    p.jobs.stemsRequested[0] = true;

    // The fourth track's separation failed; its words name the model's folder under the home folder.
    const auto ml = home.getChildFile ("Tavik/ML").getFullPathName();
    p.jobs.stemFailures[3].set ({ StemFailure::Kind::modelWrongShape,
                                  "the model in " + ml + " is not one stem separation can use: it has 3 sources where 4 are needed",
                                  "the helper reported an error while starting: 8 model geometry mismatch: inputs [s spec 4x2048x44, w wave 2x44100] "
                                  "outputs [a, b] sources 3; it has 3 sources where 4 are needed" });
    p.sessionNumber = 12345;
    const auto session = ApplicationPaths::getSessionFolder (12345);
    const auto cacheFolder = session.getChildFile ("Stems.nosync").getChildFile ("Track 1");
    cacheFolder.createDirectory();
    {
        auto& record = p.stemCacheTable[0];
        record.stemsSaved = true;
        record.folderPath = cacheFolder.getFullPathName();
        record.identityKey = "4f2a9c";
        record.VocalsFile = { 48000, "0123456789abcdef0123456789abcdef", 48000.0, 0.8125f };
        record.DrumsFile = { 48000, {}, 48000.0, 1.0f };
        p.stemCacheTable[1].folderPath = session.getChildFile ("Stems.nosync/Track 2").getFullPathName();
    }

    // Processor-wide values.
    p.presetName.set ("Night Drive");
    p.isPresetDirty = true;
    {
        MidiMapping mapping;
        mapping.bindings[MidiMapping::speedTarget] = { MidiBinding::controlChange, 1, 0, 0 };
        mapping.bindings[MidiMapping::tempoTarget] = { MidiBinding::pitchBend, -1, 0, 0 };
        p.midiMapping.store (mapping);
    }
    p.heldNotes[60] = true;
    p.heldNotes[64] = true;
    p.lastClickedGapSpan[0].startPercent = 12.5;
    p.lastClickedGapSpan[0].endPercent = 18.25;
    p.dialogs.clearStemCacheBytes = 1536;
    p.dialogs.clearStemCache = true;
    p.dialogs.deleteTrack.raise (4);

    SettingsManager::setValue (SettingsKeys::lastExportFolder, home.getChildFile ("Exports").getFullPathName());
    SettingsManager::setValue (SettingsKeys::recentImports, home.getChildFile ("Samples/break.wav").getFullPathName()
                                                             + "\n/media/samples/loop.flac");
}
}
