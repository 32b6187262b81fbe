/*
 * Gives benchmarks repeatable sound to play. Audio is written straight into the engine's track,
 * while pool and rack settings are edited in local copies and reach the processor's records only
 * when stored. The queued note-ons address the same slots, 0 to 7, that the set-up fills.
 */
#include "PlayingSession.h"

#include "processor/PluginProcessor.h"
#include "support/EngineParts.h"

#include <cmath>

void fillTrackWithLoop (RealtimeManager& engine, int t, int samples, double rate)
{
    auto& track = EngineParts (engine).voice().tracks[(size_t) t];
    track.recordedBuffer.setSize (2, samples);

    // The channel and track offsets shift only the slow sine's phase; the fast one is identical
    // everywhere.
    for (int i = 0; i < samples; ++i)
        for (int c = 0; c < 2; ++c)
            track.recordedBuffer.setSample (c, i, 0.2f * std::sin (0.01f * (float) (i + 37 * c + 101 * t)) + 0.1f * std::sin (0.13f * (float) i));

    track.recordedPosition = samples;
    track.audioSampleRate = (float) rate;
    ++track.audioGeneration;
}

void setUpLoopingChops (PluginProcessor& processor, int t, bool poly, bool allEffects)
{
    auto& record = processor.tracks[(size_t) t];
    record.polyphony.isPolyphonic = poly;
    record.triggerMode.mode = 2;   // HYBRID: looping chops loop until a key-up, which never comes
    record.speed.speedSemitone = 3.0f;

    auto pool = record.savedChops.get();
    pool.count = 8;

    for (int k = 0; k < 8; ++k)
    {
        // Chop 7 spans 70 to 80 percent, so the loop's last fifth belongs to no chop.
        SavedChop chop;
        chop.startPercent = k * 10.0;
        chop.endPercent = k * 10.0 + 10.0;
        chop.shouldLoop = true;
        pool.chops[(size_t) k] = chop;
    }

    ++pool.revision;
    record.savedChops.store (pool);

    if (! allEffects)
        return;

    auto rack = record.effectsRack.get();

    for (int e = 0; e < Model::numEffectTypes; ++e)
    {
        rack.ShownKeys[(size_t) e] = true;
        *rack.getEnabledFlag (e) = true;
    }

    ++rack.revision;
    record.effectsRack.store (rack);
}

void queueEightChops (RealtimeManager& engine, int t)
{
    for (int k = 0; k < 8; ++k)
        EngineParts (engine).trigger().triggers.noteOns.append ({ TriggerCodes::savedChop (t, k), 40 + k, 1.0f, 0 });
}

// Fractional parts of irrational-like multiples scatter the values repeatably without a random
// generator: k = 0 gives about -1.47 semitones of speed and +3.24 of pitch, k = 1 about +3.31 and
// -4.18.
void giveOwnSpeedAndPitch (ChopPlaySettings& chop, int k)
{
    const auto spread = [] (double x) { return x - std::floor (x); };
    const auto fastest = 12.0 * std::log2 (1.25);   // 0.8 is as many semitones slower
    chop.speedSemitones = (float) (fastest * (2.0 * spread (0.618034 * k + 0.31) - 1.0));
    chop.pitchSemitones = (float) (6.0 * (2.0 * spread (0.381966 * k + 0.77) - 1.0));
}
