#include "TriggerLayer.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"

TriggerLayer::TriggerLayer (VoiceLayer& voice, ActiveTrackControl& control)
    : triggering (voice.core, triggers, keyMap, voice.voices, control, voice.polyRenderer, voice.trackVoiceRenderer),
      playbackCommands (voice.core, voice.voices, keyMap, triggers, voice.trackVoiceRenderer, control),
      liveParameters (voice.core, triggers, voice.voices, voice.polyRenderer),
      primingSweep (voice.core, voice.processors, voice.voices, keyMap, triggering, voice.polyRenderer, voice.primedStates),
      chopSetHold (voice.settings, voice.shape, voice.tracks, primingSweep, voice.primedStates, voice.messageThreadQueue),
      core (voice.core), voices (voice.voices)
{
}

//==============================================================================
// A track stops being polyphonic: its playing poly voices release over about 10 ms from the block
// start; voices already releasing keep their own ramp.
void TriggerLayer::releaseVoicesOfTracksLeavingPolyphony (bool constructing) noexcept
{
    for (int t = 0; t < numTracks; ++t)
    {
        auto& copy = keyMap.tracks[(size_t) t];
        const auto polyphonic = core.session.tracks[(size_t) t].polyphony.isPolyphonic.load();

        if (! constructing && copy.polyphonic && ! polyphonic)
            triggering.releaseTrackPolyVoices (t, 0);

        copy.polyphonic = polyphonic;
    }
}

// Force-MIDI-hold turning on (on the performance page) and a track's mode turning to GATE make the
// hold-end check decide, at the end of the block, what no key holds any more.
void TriggerLayer::markHoldEndsForChangedModes (bool forceHoldBefore, const std::array<int, numTracks>& modesBefore) noexcept
{
    const auto& settings = core.settings;

    auto& slice = voices.tracks[(size_t) voices.activeTrack].slice;
    auto& releases = triggers.releases;

    if (settings.forceMidiHold && ! forceHoldBefore && settings.activePage == 0)
    {
        for (auto& v : voices.polyVoices)
            if (v.state == PolyVoice::playing && v.isSaved && ! v.gate)
                releases.holdEndCheck = v.holdEndPending = true;

        if (slice.active && slice.savedIndex >= 0 && ! slice.gate)
            releases.holdEndCheck = slice.holdEndPending = true;
    }

    for (int t = 0; t < numTracks; ++t)
    {
        if (settings.triggerModes[(size_t) t] != 1 || modesBefore[(size_t) t] == 1)
            continue;

        for (auto& v : voices.polyVoices)
            if (v.state == PolyVoice::playing && v.track == t && ! v.gate)
                releases.holdEndCheck = v.holdEndPending = true;

        if (t == voices.activeTrack && slice.active && ! slice.gate)
            releases.holdEndCheck = slice.holdEndPending = true;
    }
}

void TriggerLayer::pickUpTrackModels() noexcept
{
    for (int t = 0; t < numTracks; ++t)
    {
        auto& record = core.session.tracks[(size_t) t];
        const auto& gapSpan = core.status.lastClickedGapSpan[(size_t) t];

        const auto& frames = record.chopFrames.take();
        const auto& points = record.chopPoints.take();
        const auto& saved = record.savedChops.take();
        const auto chopCount = record.chopCount.chopCount.load();
        auto& tables = chopSetHold.tablesFor (t, points, saved, chopCount);
        const auto rebuilt = tables.refresh (frames, points, saved, chopCount, gapSpan.startPercent.load(), gapSpan.endPercent.load());

        if (rebuilt.savedChops && ! chopSetHold.isHolding (t))
            liveParameters.refreshSavedChopEdits (t);
    }

    // A held set taken up now plays from this block on.
    if (const auto savedChanged = chopSetHold.serve(); savedChanged != 0)
        for (int t = 0; t < numTracks; ++t)
            if ((savedChanged >> t) & 1u)
                liveParameters.refreshSavedChopEdits (t);

    // Starts wait for a held set, and for every track while a restore brings the audio back.
    constexpr auto allTracks = (1u << numTracks) - 1u;
    triggers.waitingTracks = chopSetHold.heldTracks() | (core.settings.reimportsPending ? allTracks : 0u);

    for (int t = 0; t < numTracks; ++t)
    {
        auto& record = core.session.tracks[(size_t) t];
        // Keys map onto a waiting set: a note for it waits for the set.
        const auto& tables = chopSetHold.tablesOf (t);
        auto& copy = keyMap.tracks[(size_t) t];
        copy.savedChopCount = tables.savedChopCount;
        copy.chopPointCount = tables.activePointCount;
        copy.firstChopPointPercent = tables.activePointCount > 0 ? tables.activePoints[0] : 0.0;
        copy.polyphonic = record.polyphony.isPolyphonic.load();
        copy.velocityToVolume = record.velocityToVolume.enabled.load();
    }
}
