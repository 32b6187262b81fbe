#include "ChopTriggering.h"

#include "engine/voice/ActiveTrackControl.h"
#include "engine/voice/EngineBlockSettings.h"
#include "engine/voice/EngineBlockState.h"
#include "KeyMapCopies.h"
#include "engine/voice/PolyVoiceRenderer.h"
#include "engine/voice/TrackRealtimeState.h"
#include "engine/voice/TrackVoiceRenderer.h"
#include "engine/voice/TrackVoiceState.h"
#include "engine/voice/TriggerSupport.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"

#include <cmath>
#include <utility>

namespace
{
    constexpr int gapSpanByte = 252;
    constexpr int frameSpanByte = 253;
    constexpr int firstRegionByte = 254;

    float gainFromDb (float db) noexcept
    {
        return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
    }
}

//==============================================================================
TriggerCode ChopTriggering::makeCode (int track, bool saved, int index, int frameIndex) noexcept
{
    int byte = index;

    if (! saved)
    {
        if (index == TriggerSupport::gapSpan) byte = gapSpanByte;
        else if (index == TriggerSupport::frameSpan) byte = frameSpanByte;
        else if (index == TriggerSupport::firstRegion) byte = firstRegionByte;
    }

    return (TriggerCode) (byte & 0xff) | ((TriggerCode) (juce::jlimit (0, numTracks - 1, track)) << 8)
         | (saved ? TriggerCodes::savedChopFlag : 0u) | ((TriggerCode) (frameIndex & 0x7f) << 13);
}

ChopTriggering::Decoded ChopTriggering::decode (TriggerCode code) noexcept
{
    Decoded d;
    d.track = juce::jmin (numTracks - 1, (int) ((code >> 8) & 0xfu));
    d.saved = (code & TriggerCodes::savedChopFlag) != 0;
    d.frameIndex = (int) ((code >> 13) & 0x7fu);
    const auto byte = (int) (code & 0xffu);
    d.index = byte;

    if (! d.saved)
    {
        if (byte == gapSpanByte) d.index = TriggerSupport::gapSpan;
        else if (byte == frameSpanByte) d.index = TriggerSupport::frameSpan;
        else if (byte == firstRegionByte) d.index = TriggerSupport::firstRegion;
    }

    return d;
}

int ChopTriggering::chooseVoiceSlot (const std::array<PolyVoice, numPolyVoices>& voices) noexcept
{
    for (int s = 0; s < (int) voices.size(); ++s)
        if (voices[(size_t) s].state == PolyVoice::free)
            return s;

    for (const auto wanted : { PolyVoice::releasing, PolyVoice::playing })
    {
        int best = -1;

        for (int s = 0; s < (int) voices.size(); ++s)
            if (voices[(size_t) s].state == wanted && (best < 0 || voices[(size_t) s].serial < voices[(size_t) best].serial))
                best = s;

        if (best >= 0)
            return best;
    }

    return 0;
}

//==============================================================================
void ChopTriggering::consumeTriggers() noexcept
{
    startDeferredTrigger();
    startWaitingStarts();
    startPendingTrigger();
    startNoteOns();
    releaseAllKeys();
    releaseNoteOffs();
    releaseFrameSpan();
    releaseGapSpan();

    // The hold-end check runs last, after every key of the block has been seen.
    if (std::exchange (triggers.releases.holdEndCheck, false))
        runHoldEndCheck();
}

// A trigger deferred behind another track's fade-out starts once the track voice no longer waits.
void ChopTriggering::startDeferredTrigger() noexcept
{
    auto& voice = trackVoice;

    if (deferred.code == TriggerCodes::none || voice.startState.load() == TrackVoiceState::waiting)
        return;

    const auto d = deferred;
    deferred = {};
    voice.deferredTrack = -1;
    voice.companion = 0;
    voice.startState = TrackVoiceState::idle;
    voice.voicePlaying = false;
    const auto t = decode (d.code);
    startMonoChopSlice (t.track, t.saved, t.index, d.key, t.frameIndex, d.gain, 0);
}

// Starts whose track can play them now begin at the block's start, oldest first; one released
// while it waited is released as it begins, as a tap would be. Those that waited too long go.
void ChopTriggering::startWaitingStarts() noexcept
{
    const auto limit = (int64_t) std::llround (maxWaitSeconds * shape.sampleRate);
    const auto block = (int64_t) juce::jmax (0, shape.blockSize);
    int kept = 0;

    for (int i = 0; i < waiting.count; ++i)
    {
        auto w = waiting.entries[(size_t) i];

        if (keepWaitingFor (w.entry.code))
        {
            w.waitedFrames += block;

            if (w.waitedFrames < limit)
                waiting.entries[(size_t) kept++] = w;

            continue;
        }

        w.entry.offset = 0;

        if (w.viaPending)
            startViaPending (w.entry);
        else
            triggers.noteOns.append (w.entry);   // started with this block's note-ons, ahead of newer keys' releases

        if (w.released)
            releaseLateStart (w.entry);
    }

    waiting.count = kept;
}

bool ChopTriggering::keepWaitingFor (TriggerCode code) const noexcept
{
    return (triggers.waitingTracks & TriggerCodes::trackBit (code)) != 0;
}

bool ChopTriggering::keepWaiting (const NoteOnEntry& entry, bool viaPending) noexcept
{
    if (! keepWaitingFor (entry.code))
        return false;

    waiting.append ({ entry, viaPending, false, 0 });   // dropped when 32 wait
    return true;
}

// The pending trigger (the views' and explore's) joins the note-ons when its track plays
// polyphonically; otherwise it takes the track voice at once.
void ChopTriggering::startPendingTrigger() noexcept
{
    auto& pending = triggers.pending;
    const auto code = pending.code.exchange (TriggerCodes::none);

    if (code == TriggerCodes::none)
        return;

    const NoteOnEntry entry { code, pending.key, pending.gain, juce::jmax (0, pending.offset) };
    pending.key = -1;
    pending.gain = 1.0f;
    pending.offset = 0;

    if (! keepWaiting (entry, true))
        startViaPending (entry);
}

void ChopTriggering::startViaPending (const NoteOnEntry& entry) noexcept
{
    const auto t = decode (entry.code);

    if (! settings.exploreActive && (settings.performanceOverlap || keyMap.tracks[(size_t) t.track].polyphonic))
        triggers.noteOns.append (entry);
    else
        startMonoChopSlice (t.track, t.saved, t.index, entry.key, t.frameIndex, entry.gain, entry.offset);
}

// Note-ons start in arrival order, so a later key of the block wins a shared voice.
void ChopTriggering::startNoteOns() noexcept
{
    auto& noteOns = triggers.noteOns;
    const auto count = noteOns.count;
    noteOns.count = 0;

    for (int i = 0; i < count; ++i)
        if (const auto& entry = noteOns.entries[(size_t) i]; ! keepWaiting (entry, false))
            startNoteOn (entry);
}

// A release of a start that still waits is kept with it.
void ChopTriggering::markWaitingReleased (int key, int spanIndex) noexcept
{
    for (int i = 0; i < waiting.count; ++i)
    {
        auto& w = waiting.entries[(size_t) i];
        const auto t = decode (w.entry.code);
        const auto matches = spanIndex != 0 ? (! t.saved && t.index == spanIndex) : (key >= 0 && w.entry.key == key);

        if (matches)
            w.released = true;
    }
}

// The release of a start that begins after its key was let go, handled with this block's releases.
void ChopTriggering::releaseLateStart (const NoteOnEntry& entry) noexcept
{
    const auto t = decode (entry.code);

    if (! t.saved && t.index == TriggerSupport::frameSpan)
        triggers.releases.frameSpan = true;
    else if (! t.saved && t.index == TriggerSupport::gapSpan)
        triggers.releases.gapSpan = true;
    else if (entry.key >= 0)
        triggers.noteOffs.append ({ entry.key, NoteOffEntry::atBlockStart });
}

// Releasing all keys comes before the note-offs, which then find no key held; nothing that waits
// starts afterwards.
void ChopTriggering::releaseAllKeys() noexcept
{
    if (! std::exchange (triggers.releases.allKeys, false))
        return;

    dropWaitingStarts();

    for (auto& record : keyRecords)
        if (record.active)
        {
            record.active = false;
            releaseKeyHoldRecord (record, 0);
        }
}

// Note-offs release what their key started; one earlier in the block than its own note-on leaves
// the key held.
void ChopTriggering::releaseNoteOffs() noexcept
{
    auto& noteOffs = triggers.noteOffs;
    const auto count = noteOffs.count;
    noteOffs.count = 0;

    for (int i = 0; i < count; ++i)
    {
        const auto& entry = noteOffs.entries[(size_t) i];
        markWaitingReleased (entry.key, 0);

        if (entry.key < 0 || entry.key >= numKeys)
            continue;

        auto& record = keyRecords[(size_t) entry.key];

        if (! record.active)
            continue;

        const auto atStart = entry.offset == NoteOffEntry::atBlockStart;

        if (! atStart && record.blockSerial == blockState.serial && entry.offset < record.pressOffset)
            continue;

        record.active = false;
        releaseKeyHoldRecord (record, atStart ? 0 : entry.offset);
    }
}

// Frame-span release: a loop that has not wrapped yet only stops looping.
void ChopTriggering::releaseFrameSpan() noexcept
{
    auto& releases = triggers.releases;

    if (! releases.frameSpan)
        return;

    markWaitingReleased (-1, TriggerSupport::frameSpan);

    const auto force = releases.frameSpanForce;
    releases.frameSpan = releases.frameSpanForce = false;

    if (! frameSpanRecord.active)
        return;

    frameSpanRecord.active = false;
    bool wrapped = false;

    if (frameSpanRecord.startedPolyVoice)
    {
        const auto& v = polyVoices[(size_t) juce::jlimit (0, numPolyVoices - 1, frameSpanRecord.voiceSlot)];
        wrapped = v.isOccupied() && v.serial == frameSpanRecord.voiceSerial && v.wrapped;
    }
    else
    {
        const auto& slice = tracks[(size_t) activeTrack].slice;
        wrapped = slice.active && slice.serial == frameSpanRecord.sliceSerial && slice.wrapped;
    }

    frameSpanRecord.keyUpStopsLoopOnly = ! (force || frameSpanRecord.madeInGateMode || wrapped);
    frameSpanRecord.keyUpIgnored = false;
    releaseKeyHoldRecord (frameSpanRecord, 0);
}

// Gap-span release: only a gap span held in gate mode made a record to release.
void ChopTriggering::releaseGapSpan() noexcept
{
    if (! std::exchange (triggers.releases.gapSpan, false))
        return;

    markWaitingReleased (-1, TriggerSupport::gapSpan);

    if (! gapSpanRecord.active)
        return;

    gapSpanRecord.active = false;
    releaseKeyHoldRecord (gapSpanRecord, 0);
}

//==============================================================================
ChopTriggering::ChopFlags ChopTriggering::flagsFor (int track, bool saved, int index) const noexcept
{
    ChopFlags flags;
    const auto mode = settings.triggerModes[(size_t) track];
    const auto& tables = tracks[(size_t) track].tables;
    const auto* chop = saved && index >= 0 && index < tables.savedChopCount ? &tables.savedChops[(size_t) index] : nullptr;

    flags.forceHold = saved && settings.forceMidiHold && settings.activePage == 0;
    flags.loop = chop != nullptr && (mode == Model::TrackTriggerMode::gate || mode == Model::TrackTriggerMode::hybrid) && chop->shouldLoop;
    flags.hold = flags.forceHold || (chop != nullptr && mode == Model::TrackTriggerMode::hybrid && chop->holdToSustain);
    return flags;
}

bool ChopTriggering::isSliceActiveOn (int track) const noexcept
{
    return track == activeTrack && tracks[(size_t) track].slice.active;
}

bool ChopTriggering::isKeyPlaybackFinished (int key) const noexcept
{
    if (key < 0 || key >= numKeys)
        return true;

    const auto& record = keyRecords[(size_t) key];

    if (! record.active || record.keyUpIgnored)
        return true;

    if (record.startedPolyVoice)
    {
        const auto& v = polyVoices[(size_t) juce::jlimit (0, numPolyVoices - 1, record.voiceSlot)];
        return ! v.isOccupied() || v.serial != record.voiceSerial;
    }

    const auto& slice = tracks[(size_t) activeTrack].slice;
    return ! slice.active || slice.serial != record.sliceSerial;
}

void ChopTriggering::clearKeyHoldState() noexcept
{
    for (auto* record : { &frameSpanRecord, &gapSpanRecord })
        *record = {};

    for (auto& record : keyRecords)
        record = {};

    for (auto& track : tracks)
        track.slice.loop = false;

    for (auto& v : polyVoices)
        if (v.isOccupied())
            v.loop = false;

    auto& inputs = triggers;
    inputs.noteOffs.clear();
    inputs.releases.allKeys = inputs.releases.frameSpan = inputs.releases.frameSpanForce = inputs.releases.gapSpan = false;
}

//==============================================================================
void ChopTriggering::releasePolyVoice (int slot, int offset) noexcept
{
    auto& v = polyVoices[(size_t) slot];

    if (v.state != PolyVoice::playing)
        return;

    v.releaseOffset = juce::jlimit (0, shape.blockSize, offset);
    v.releaseLength = v.releaseRemaining = juce::jmax (1, (int) std::lround (0.01 * shape.sampleRate));
    v.state = PolyVoice::releasing;
}

void ChopTriggering::releaseTrackPolyVoices (int track, int offset) noexcept
{
    for (int s = 0; s < numPolyVoices; ++s)
        if (polyVoices[(size_t) s].track == track)
            releasePolyVoice (s, offset);
}

void ChopTriggering::releaseOtherTracksPolyVoices (int track, int offset) noexcept
{
    for (int s = 0; s < numPolyVoices; ++s)
        if (polyVoices[(size_t) s].track != track)
            releasePolyVoice (s, offset);
}

void ChopTriggering::releaseKeyHoldRecord (KeyHoldRecord& record, int offset) noexcept
{
    if (record.keyUpIgnored)
        return;

    const auto block = shape.blockSize;

    if (record.startedPolyVoice)
    {
        const auto slot = juce::jlimit (0, numPolyVoices - 1, record.voiceSlot);
        auto& v = polyVoices[(size_t) slot];

        if (! v.isOccupied() || v.serial != record.voiceSerial)
            return;

        if (record.keyUpStopsLoopOnly)
        {
            v.loop = false;
            return;
        }

        releasePolyVoice (slot, juce::jmin (block, juce::jmax (offset - v.startOffset, 0)));
        return;
    }

    auto& slice = tracks[(size_t) activeTrack].slice;

    if (! slice.active || slice.serial != record.sliceSerial)
        return;

    if (record.keyUpStopsLoopOnly)
    {
        slice.loop = false;
        return;
    }

    auto& voice = trackVoice;
    const auto startOffset = voice.voicePlaying.load() ? 0 : voice.sliceStartOffset;
    voice.sliceReleaseOffset = juce::jmin (block, juce::jmax (offset - startOffset, 0));
    voice.sliceReleaseLength = voice.sliceReleaseRemaining = juce::jmax (1, (int) std::lround (0.01 * shape.sampleRate));
    voice.sliceReleasing = true;
}

void ChopTriggering::runHoldEndCheck() noexcept
{
    const auto holders = findHoldingRecords();

    for (int s = 0; s < numPolyVoices; ++s)
    {
        auto& v = polyVoices[(size_t) s];

        if (! v.isOccupied() || ! v.holdEndPending)
            continue;

        v.holdEndPending = false;

        if (v.state != PolyVoice::playing || v.gate)
            continue;

        if (holders.voices[(size_t) s] == nullptr)
        {
            releasePolyVoice (s, 0);
        }
        else
        {
            v.gate = true;
            makeHeld (*holders.voices[(size_t) s]);
        }
    }

    auto& activeSlice = tracks[(size_t) activeTrack].slice;

    if (activeSlice.active && activeSlice.holdEndPending && ! activeSlice.gate)
    {
        activeSlice.holdEndPending = false;

        if (holders.slice == nullptr)
            releaseSliceAtBlockStart();
        else
        {
            activeSlice.gate = true;
            makeHeld (*holders.slice);
        }
    }
}

// The last record (keys 0-127, then frame span, then gap span) holding a playback counts.
ChopTriggering::HoldingRecords ChopTriggering::findHoldingRecords() noexcept
{
    HoldingRecords holders;
    const auto& slice = tracks[(size_t) activeTrack].slice;

    const auto consider = [&] (KeyHoldRecord& record)
    {
        if (! record.active)
            return;

        if (record.startedPolyVoice)
        {
            const auto slot = juce::jlimit (0, numPolyVoices - 1, record.voiceSlot);
            const auto& v = polyVoices[(size_t) slot];

            if (v.isOccupied() && v.serial == record.voiceSerial)
                holders.voices[(size_t) slot] = &record;
        }
        else if (slice.active && slice.serial == record.sliceSerial)
        {
            holders.slice = &record;
        }
    };

    for (auto& record : keyRecords)
        consider (record);

    consider (frameSpanRecord);
    consider (gapSpanRecord);
    return holders;
}

// A playback that turns held keeps sounding until its holder lets go.
void ChopTriggering::makeHeld (KeyHoldRecord& holder) noexcept
{
    if (&holder == &frameSpanRecord)
        holder.madeInGateMode = true;
    else if (&holder != &gapSpanRecord)
        holder.keyUpStopsLoopOnly = holder.keyUpIgnored = false;
}

void ChopTriggering::killAllChopPlayback() noexcept
{
    for (auto& v : polyVoices)
        if (v.state == PolyVoice::playing)
        {
            v.state = PolyVoice::releasing;
            v.releaseOffset = 0;
            v.releaseLength = v.releaseRemaining = 0;   // the render pass gives it the default ramp
        }

    clearKeyHoldState();
    dropWaitingStarts();

    for (auto& held : status.heldNotes)
        held = false;

    // A chop sounding on the track voice is let go like the poly voices. Clearing its slice at
    // once would leave the voice running on from there as a play-through of the whole track; the
    // end of the release stops the voice. A retriggered chop still warming up has nothing to let go
    // yet: the voice stops as for a stop request, fading out the chop before it that still sounds.
    if (tracks[(size_t) activeTrack].slice.active && trackVoice.voicePlaying.load())
        releaseSliceAtBlockStart();
    else if (trackVoice.warmsUpUnderOutgoing())
        stopTrackVoice();
    else
        activeTrackControl.stopActiveTrackPlayback();
}

void ChopTriggering::releaseSliceAtBlockStart() noexcept
{
    auto& voice = trackVoice;

    // A slice already releasing keeps its ramp.
    if (voice.sliceReleasing)
        return;

    voice.sliceReleaseOffset = 0;
    voice.sliceReleaseLength = voice.sliceReleaseRemaining = juce::jmax (1, (int) std::lround (0.01 * shape.sampleRate));
    voice.sliceReleasing = true;
}

//==============================================================================
void ChopTriggering::tellViews (int track, bool saved, int index, int startFrame, int endFrame, bool reverse) noexcept
{
    auto& display = status.voiceDisplay;
    const auto length = tracks[(size_t) track].recordedBuffer.getNumSamples();
    const auto from = length > 0 ? (float) startFrame * 100.0f / (float) length : 0.0f;
    const auto to = length > 0 ? (float) endFrame * 100.0f / (float) length : 0.0f;
    const auto chop = saved || index < 0 ? -1 : index;

    for (auto& record : display.lastTriggered)
        record.set (chop, track, saved, saved ? index : -1, reverse ? to : from, reverse ? from : to);

    ++display.triggerCounter;
    status.trackVoiceStatus.finished = false;

    const auto& tables = tracks[(size_t) track].tables;

    if (! saved && index >= 0)
    {
        // Region i starts at point i - g; the region before the first point starts at no point.
        const auto g = tables.activePointCount > 0 && tables.activePoints[0] > TriggerSupport::firstRegionThreshold ? 1 : 0;
        const auto point = index - g;

        if (point >= 0 && point < tables.activePointCount)
        {
            display.chopPointTrack = track;
            display.chopPointPercent = tables.activePoints[(size_t) point];
            ++display.chopPointCounter;
        }
    }
}

void ChopTriggering::startMonoChopSlice (int track, bool saved, int index, int key, int frameIndex, float gain, int offset) noexcept
{
    track = juce::jlimit (0, numTracks - 1, track);
    auto& state = tracks[(size_t) track];
    int startFrame = 0, endFrame = 0;

    // Nothing plays while triggers are blocked, the track has no audio or the range is empty.
    if (settings.blocksTriggers() || ! activeTrackControl.isTrackPlayable (track)
        || ! resolvePlayback (state, saved, index, frameIndex, startFrame, endFrame))
        return;

    offset = juce::jmax (0, offset);

    if (! takeTrackVoice (track, saved, index, key, frameIndex, gain, offset))
        return;

    auto& slice = armSlice (state, startFrame, endFrame, gain);
    const auto mode = settings.triggerModes[(size_t) track];
    const auto flags = flagsFor (track, saved, index);
    recordSliceKeyHold (slice, saved, index, key, offset, mode, flags);
    applySliceSettings (track, saved, index, flags);

    // The views hear of the start; the playhead stands on the chop's first frame to be heard.
    placeSliceStart (track, saved, index, startFrame, endFrame, offset);
}

// A chop with a saved chop over the same range plays as that saved chop; false when the range to
// play is empty.
bool ChopTriggering::resolvePlayback (const TrackRealtimeState& state, bool& saved, int& index, int frameIndex, int& startFrame,
                                      int& endFrame) const noexcept
{
    if (! saved && index != TriggerSupport::frameSpan && index != TriggerSupport::gapSpan)
        if (const auto match = TriggerSupport::findSavedChopForChop (state.tables, index == TriggerSupport::firstRegion ? 0 : index);
            match >= 0)
        {
            saved = true;
            index = match;
        }

    return TriggerSupport::resolveTriggerRange (state.tables, state.recordedBuffer.getNumSamples(), saved, index, frameIndex,
                                                startFrame, endFrame);
}

// What else sounds on this and (without overlap) the other tracks makes way for the slice. False
// when the slice waits: another track's chop waits for the playing one to fade out, while the
// same track's takes over at its offset, also while the ending chop's tail still sounds.
bool ChopTriggering::takeTrackVoice (int track, bool saved, int index, int key, int frameIndex, float gain, int offset) noexcept
{
    if (! settings.performanceOverlap)
        releaseOtherTracksPolyVoices (track, offset);

    releaseTrackPolyVoices (track, offset);

    auto& voice = trackVoice;

    // A retriggered chop still warming up plays the chop before it meanwhile.
    if (voice.sounds())
    {
        if (track != activeTrack)
        {
            deferred = { makeCode (track, saved, index, frameIndex), key, gain };
            voice.deferredTrack = track;
            voice.companion = 1;
            voice.startState = TrackVoiceState::waiting;
            return false;
        }

        // The outgoing playback plays on, and fades out under the new chop once that sounds.
        trackVoiceRenderer.keepOutgoingPlayback();
    }
    else if (track != activeTrack)
    {
        activeTrackControl.switchActiveTrack (track);
        activeTrackControl.syncTrackPlaybackSettings (track);
    }

    return true;
}

// The slice is armed: a new serial tells its key records from those of earlier slices.
MonoChopSlice& ChopTriggering::armSlice (TrackRealtimeState& state, int startFrame, int endFrame, float gain) noexcept
{
    auto& voice = trackVoice;
    ++blockState.voiceStarts;
    voice.sliceReleasing = false;
    voice.sliceReleaseOffset = voice.sliceReleaseLength = voice.sliceReleaseRemaining = 0;
    voice.skipPlay = false;

    auto& slice = state.slice;
    slice.active = true;
    slice.startFrame = startFrame;
    slice.endFrame = endFrame;
    slice.velocityGain = gain;
    slice.envelopePosition = 0;
    slice.wrapped = false;
    slice.serial = ++triggerSerial;
    return slice;
}

// The key's record, so that its key-up acts on exactly this slice.
void ChopTriggering::recordSliceKeyHold (MonoChopSlice& slice, bool saved, int index, int key, int offset,
                                         int mode, const ChopFlags& flags) noexcept
{
    if (key >= 0 && key < numKeys)
    {
        auto& record = keyRecords[(size_t) key];
        const auto hybrid = mode == Model::TrackTriggerMode::hybrid;

        if (mode == Model::TrackTriggerMode::gate || flags.forceHold || (hybrid && (flags.loop || flags.hold)))
        {
            record = KeyHoldRecord::forSlice (slice.serial, blockState.serial, offset).stoppingLoopOnly (hybrid && ! flags.hold);
        }
        else if (hybrid && isKeyPlaybackFinished (key))
        {
            record = KeyHoldRecord::forSlice (slice.serial, blockState.serial, offset).ignoringKeyUp();
        }
    }

    slice.gate = mode == Model::TrackTriggerMode::gate || flags.forceHold || flags.hold;
    slice.holdEndPending = false;

    if (! saved && index == TriggerSupport::frameSpan)
        frameSpanRecord = KeyHoldRecord::forSlice (slice.serial, blockState.serial, offset)
                              .inGateMode (mode == Model::TrackTriggerMode::gate);

    if (! saved && index == TriggerSupport::gapSpan && mode == Model::TrackTriggerMode::gate)
        gapSpanRecord = KeyHoldRecord::forSlice (slice.serial, blockState.serial, offset).inGateMode (true);
}

// The chop's own settings (or the track's for a plain chop) set the stretcher's pitch and ratio.
void ChopTriggering::applySliceSettings (int track, bool saved, int index, const ChopFlags& flags) noexcept
{
    auto& state = tracks[(size_t) track];
    auto& slice = state.slice;
    ChopPlaySettings::Values values;

    if (saved)
    {
        const auto& chop = state.tables.savedChops[(size_t) index];
        slice.chop = chop;
        slice.reverse = chop.isReversed;
        slice.loop = flags.loop;
        slice.savedIndex = index;
        slice.savedStartPercent = chop.startPercent;
        slice.savedEndPercent = chop.endPercent;
        values = TriggerSupport::startValues (status, track, index, chop);
    }
    else
    {
        // A plain chop plays forward with the default settings; only a frame span loops.
        slice.chop = {};
        slice.reverse = false;
        slice.loop = index == TriggerSupport::frameSpan;
        slice.savedIndex = -1;
    }

    slice.speedOffset = values.speed;
    slice.pitchOffset = values.pitch;
    slice.tempoOffset = values.tempo;
    slice.volumeDb = values.volumeDb;
    slice.targetGain = slice.currentGain = gainFromDb (values.volumeDb);

    float semitones = 0.0f, ratio = 1.0f;
    TriggerSupport::computeEffectivePlayback (TriggerSupport::trackSettings (session, track), values.speed, values.pitch,
                                              values.tempo, semitones, ratio);
    state.effectivePitch = semitones;
    state.effectiveTimeRatio = ratio;

    if (state.timeStretcher != nullptr)
        state.timeStretcher->setPitchSemitones (semitones, ratio);
}

void ChopTriggering::placeSliceStart (int track, bool saved, int index, int startFrame, int endFrame, int offset) noexcept
{
    auto& state = tracks[(size_t) track];
    auto& slice = state.slice;
    auto& voice = trackVoice;
    const auto length = state.recordedBuffer.getNumSamples();
    tellViews (track, saved, index, startFrame, endFrame, slice.reverse);

    voice.tailPending = false;
    voice.tailSamplesLeft = 0;
    voice.stopped = false;
    status.playbackStopped = false;
    voice.sliceStartOffset = offset;
    voice.voicePlaying = false;

    // Placed from outside the renderer, the playhead is the start itself, not a read position.
    const auto playhead = slice.reverse ? endFrame : startFrame;
    state.playhead = playhead;
    voice.playheadIsReadPosition = false;
    activeTrackControl.setWaveformPlayhead (track, length > 0 ? (float) playhead / (float) length : 0.0f);
}

//==============================================================================
bool ChopTriggering::matchesPlayback (const PolyVoice& voice, bool saved, int index) noexcept
{
    const auto chop = index == TriggerSupport::firstRegion ? -1 : index;
    return voice.isSaved == saved && (saved ? voice.savedIndex == index : voice.chopIndex == chop);
}

void ChopTriggering::startNoteOn (const NoteOnEntry& entry) noexcept
{
    auto t = decode (entry.code);
    auto& state = tracks[(size_t) t.track];

    // Nothing plays while triggers are blocked, the track has no audio or waits for its resample,
    // or the range is empty.
    int startFrame = 0, endFrame = 0;

    if (settings.blocksTriggers() || ! activeTrackControl.isTrackPlayable (t.track) || state.needsResample
        || ! resolvePlayback (state, t.saved, t.index, t.frameIndex, startFrame, endFrame))
        return;

    // A polyphonic track, or an overlapping performance with no slice on the track, takes a poly
    // voice; the rest plays on the track voice.
    const auto offset = juce::jmax (0, entry.offset);

    if (keyMap.tracks[(size_t) t.track].polyphonic)
    {
        startPolyVoice (entry, t, startFrame, endFrame);
    }
    else if (settings.performanceOverlap && ! isSliceActiveOn (t.track))
    {
        releaseTrackPolyVoices (t.track, offset);
        startPolyVoice (entry, t, startFrame, endFrame);
    }
    else
    {
        startMonoChopSlice (t.track, t.saved, t.index, entry.key, t.frameIndex, entry.gain, offset);
    }
}

void ChopTriggering::startPolyVoice (const NoteOnEntry& entry, const Decoded& t, int startFrame, int endFrame) noexcept
{
    const auto offset = juce::jmax (0, entry.offset);
    const auto flags = flagsFor (t.track, t.saved, t.index);

    releaseVoicesGivingWay (t, flags, offset);

    const auto slot = takeVoiceSlot (offset);
    auto& v = polyVoices[(size_t) slot];

    // The voice reads its chop from the trigger's offset on.
    polyRenderer.setUpVoice (v, t.track, t.saved, t.index, startFrame, endFrame, entry.gain);
    v.loop = flags.loop || (! t.saved && t.index == TriggerSupport::frameSpan);
    v.isFrameSpan = ! t.saved && t.index == TriggerSupport::frameSpan;
    v.startOffset = offset;
    v.releaseOffset = v.releaseLength = v.releaseRemaining = 0;
    polyRenderer.primePolyVoiceSource (v);

    recordPolyVoiceHolds (entry, t, flags, slot);
    stopTrackVoiceFor (t.track);

    // The views hear of the start.
    tellViews (t.track, t.saved, t.index, startFrame, endFrame, v.reverse);
    polyRenderer.publishPolyVoiceDisplay();
}

// An exclusive chop replaces its own earlier voices on a polyphonic track; without performance
// overlap, the other tracks' voices give way too.
void ChopTriggering::releaseVoicesGivingWay (const Decoded& t, const ChopFlags& flags, int offset) noexcept
{
    const auto mode = settings.triggerModes[(size_t) t.track];
    const auto& tables = tracks[(size_t) t.track].tables;
    const auto allowOverlap = t.saved && tables.savedChops[(size_t) t.index].allowOverlap;
    const auto exclusive = ! allowOverlap || mode == Model::TrackTriggerMode::gate || flags.loop || flags.hold;

    if (keyMap.tracks[(size_t) t.track].polyphonic && exclusive)
        for (int s = 0; s < numPolyVoices; ++s)
        {
            const auto& v = polyVoices[(size_t) s];

            if (v.state == PolyVoice::playing && v.track == t.track && matchesPlayback (v, t.saved, t.index))
                releasePolyVoice (s, offset);
        }

    if (! settings.performanceOverlap)
        releaseOtherTracksPolyVoices (t.track, offset);
}

// A free slot, else the oldest voice's, which fades out under the new one. The slot's voice is
// playing under a new serial when this returns.
int ChopTriggering::takeVoiceSlot (int offset) noexcept
{
    const auto slot = chooseVoiceSlot (polyVoices);
    auto& v = polyVoices[(size_t) slot];

    if (v.isOccupied())
        polyRenderer.fadeOutReplacedVoice (v, offset);

    v.state = PolyVoice::playing;
    v.serial = ++voiceSerial;
    ++blockState.voiceStarts;
    return slot;
}

// The key's record, so that its key-up acts on exactly this voice, and the span records of frame
// and gap spans; the voice holds while its key does when its mode or flags say so.
void ChopTriggering::recordPolyVoiceHolds (const NoteOnEntry& entry, const Decoded& t, const ChopFlags& flags, int slot) noexcept
{
    auto& v = polyVoices[(size_t) slot];
    const auto offset = juce::jmax (0, entry.offset);
    const auto mode = settings.triggerModes[(size_t) t.track];
    const auto hybrid = mode == Model::TrackTriggerMode::hybrid;
    const auto gate = mode == Model::TrackTriggerMode::gate;

    if (entry.key >= 0 && entry.key < numKeys)
    {
        auto& record = keyRecords[(size_t) entry.key];

        if (gate || flags.forceHold || (hybrid && (flags.loop || flags.hold)))
        {
            record = KeyHoldRecord::forPolyVoice (slot, v.serial, blockState.serial, offset)
                     .stoppingLoopOnly (hybrid && ! flags.hold);
        }
        else if (hybrid)
        {
            const auto stillSounds = record.active && ! record.keyUpIgnored && ! isKeyPlaybackFinished (entry.key);

            if (! stillSounds)
                record = KeyHoldRecord::forPolyVoice (slot, v.serial, blockState.serial, offset).ignoringKeyUp();
        }
    }

    v.gate = flags.hold || flags.forceHold || gate;
    v.holdEndPending = false;

    if (v.isFrameSpan)
        frameSpanRecord = KeyHoldRecord::forPolyVoice (slot, v.serial, blockState.serial, offset).inGateMode (gate);

    if (! t.saved && t.index == TriggerSupport::gapSpan && gate)
        gapSpanRecord = KeyHoldRecord::forPolyVoice (slot, v.serial, blockState.serial, offset).inGateMode (true);
}

// A poly voice on another track stops the track voice, unless performance overlap lets both sound.
void ChopTriggering::stopTrackVoiceFor (int track) noexcept
{
    auto& voice = trackVoice;

    if (voice.sounds() && ! voice.stopped.load()
        && (! tracks[(size_t) activeTrack].slice.active || (track != activeTrack && ! settings.performanceOverlap)))
        stopTrackVoice();
}

// The track voice fades out in its next block and stays silent until something starts it again.
void ChopTriggering::stopTrackVoice() noexcept
{
    trackVoice.stopped = true;
    status.playbackStopped = true;
}
