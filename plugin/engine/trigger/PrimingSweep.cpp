#include "PrimingSweep.h"

#include "engine/voice/TriggerSupport.h"

#include "audio/VoiceTimeStretcher.h"

#include <algorithm>
#include <cmath>

namespace
{
    // A pass counts as settled once its candidates stayed the same for this long.
    int64_t settleFrames (double sampleRate) noexcept { return (int64_t) std::llround (0.15 * sampleRate); }
}

PrimingSweep::PrimingSweep (const EngineCore& engineCore, const EngineProcessors& engineProcessors, const VoiceSet& voiceSet,
                            const KeyMapCopies& keyMapCopies, const ChopTriggering& chopTriggering,
                            PolyVoiceRenderer& polyVoiceRenderer, PrimedStateCache& primedStateCache) noexcept
    : settings (engineCore.settings), shape (engineCore.shape), processors (engineProcessors), tracks (voiceSet.tracks),
      keyMap (keyMapCopies), activeTrack (voiceSet.activeTrack), triggering (chopTriggering), polyRenderer (polyVoiceRenderer),
      cache (primedStateCache)
{
}

bool PrimingSweep::runBlock() noexcept
{
    // Audio being imported, resampled or reversed is about to change: nothing is worth priming.
    if (settings.importRunning || settings.resampleRunning || settings.reversalRunning)
    {
        cache.counters.settled = false;
        return false;
    }

    // Another page has other candidates: the last pass's verdict no longer holds.
    if (settings.activePage != shownPage)
    {
        shownPage = settings.activePage;
        cache.counters.settled = false;
        rewind();
    }

    const auto block = std::max (shape.blockSize, 0);
    settleBudget = std::min (settleBudget + block, 4 * settleFrames (shape.sampleRate));
    stepBudget += block;

    // At most one pass a block: a small page's candidates are not examined over and over, and the
    // frames left when a pass ends are not saved up.
    const auto frames = cache.counters.settled.load (std::memory_order_relaxed) ? settledFramesPerStep : framesPerStep;

    for (; stepBudget >= frames; stepBudget -= frames)
        if (! step())
        {
            stepBudget = 0;
            break;
        }

    return cache.contentHashes.anyWanted()
        || std::any_of (cache.requests.begin(), cache.requests.end(), [] (const PrimedBuildRequest& r)
                        { return r.state.load (std::memory_order_acquire) == PrimedBuildRequest::waiting; });
}

void PrimingSweep::rewind() noexcept
{
    trackCursor = shownPage >= 1 && shownPage <= numTracks ? shownPage - 1 : 0;
    phase = 0;
    itemCursor = 0;
}

//==============================================================================
bool PrimingSweep::nextCandidate (Candidate& c) noexcept
{
    if (shownPage >= 1 && shownPage <= numTracks)
        return nextOnTrackPage (c);

    // The performance page: every track's saved chops, the first of every track before the second
    // of any. A page just set up is played across its rows: a kit's kick, snare and hats are each
    // their track's first saved chops, and a row's first keys (the ones saved first, and under the
    // hand that plays the row) are pressed before its last ones; the sweep builds in this order.
    for (; itemCursor < TrackModelTables::maxSavedChops; ++itemCursor, trackCursor = 0)
        while (trackCursor < numTracks)
        {
            const auto track = trackCursor++;
            const auto& state = tracks[(size_t) track];

            if (state.hasPlayableAudio() && itemCursor < std::clamp (state.tables.savedChopCount, 0, TrackModelTables::maxSavedChops))
            {
                c = { track, true, itemCursor };
                return true;
            }
        }

    return false;
}

// A track page: its chops in order, then its saved chops.
bool PrimingSweep::nextOnTrackPage (Candidate& c) noexcept
{
    const auto& state = tracks[(size_t) trackCursor];
    const auto& tables = state.tables;
    const auto playable = state.hasPlayableAudio();
    const auto chops = playable && phase == 0 ? TriggerSupport::chopRegionCount (tables) : 0;
    const auto saved = playable ? std::clamp (tables.savedChopCount, 0, TrackModelTables::maxSavedChops) : 0;

    if (phase == 0 && itemCursor < chops)
    {
        c = { trackCursor, false, itemCursor++ };
        return true;
    }

    if (phase == 0)
    {
        phase = 1;
        itemCursor = 0;
    }

    if (itemCursor < saved)
    {
        c = { trackCursor, true, itemCursor++ };
        return true;
    }

    return false;
}

bool PrimingSweep::step() noexcept
{
    Candidate c;

    if (! nextCandidate (c))
    {
        endPass();
        return false;
    }

    examine (c, candidateCount++);
    return true;
}

void PrimingSweep::endPass() noexcept
{
    const auto waiting = std::any_of (cache.requests.begin(), cache.requests.end(), [] (const PrimedBuildRequest& r) { return r.isPending(); });
    cache.counters.settled = passClean && settleBudget >= settleFrames (shape.sampleRate) && ! waiting;

    // Positions this pass did not reach count as changed when a later pass does.
    std::fill (candidateHashes.begin() + std::min (candidateCount, numHashes), candidateHashes.end(), 0);

    ++cache.pass;
    candidateCount = 0;
    passClean = true;
    rewind();
}

//==============================================================================
void PrimingSweep::examine (const Candidate& c, int position) noexcept
{
    PrimedStateKey key;
    const auto keyed = makeKey (c, key);
    const auto& state = tracks[(size_t) c.track];

    // A candidate that changed restarts the wait before the sweep may call itself settled.
    auto h = keyed ? PrimedKeys::fieldsHash (key) : 1;

    if (keyed)
        h = (h ^ (uint64_t) (c.track + 1)) ^ ((uint64_t) (uint32_t) state.audioGeneration.load() << 20);

    auto& previous = candidateHashes[(size_t) std::min (position, numHashes - 1)];

    if (h != previous)
    {
        previous = h;
        settleBudget = 0;
    }

    if (keyed && held (c, key) == Held::absent)
        request (c, key);
}

bool PrimingSweep::showsChopsOf (int track) const noexcept
{
    return shownPage == track + 1;
}

bool PrimingSweep::showsSavedChopsOf (int track) const noexcept
{
    return showsChopsOf (track) || ! (shownPage >= 1 && shownPage <= numTracks);
}

int PrimingSweep::primeAtOnce (int track) noexcept
{
    if (settings.activePage != shownPage)
        return 0;   // the page changed: runBlock has not caught up yet, and the hold lets go

    const auto& state = tracks[(size_t) track];

    if (! state.hasPlayableAudio() || ! showsSavedChopsOf (track))
        return 0;

    const auto chops = showsChopsOf (track) ? TriggerSupport::chopRegionCount (state.tables) : 0;
    const auto saved = std::clamp (state.tables.savedChopCount, 0, TrackModelTables::maxSavedChops);
    const auto candidate = [&] (int k) { return Candidate { track, k >= chops, k >= chops ? k - chops : k }; };

    // The set's states that are there are marked used first, so that its missing ones take the
    // place of states it does not need (the longest unused first), never of each other.
    const auto touchedFrom = (int64_t) cache.useSequence;
    const auto generation = state.audioGeneration.load();
    int notReady = 0;

    for (int k = 0; k < chops + saved; ++k)
    {
        PrimedStateKey key;

        if (! makeKey (candidate (k), key))
            continue;   // a start that would not be keyed has nothing to wait for

        for (auto& slot : cache.slots)
            if (slot.state.load (std::memory_order_acquire) == PrimedStateSlot::ready && slot.ownerTrack == track
                && slot.ownerAudioGeneration == generation && PrimedKeys::keysEqual (slot.key, key))
                slot.useSequence = ++cache.useSequence;
    }

    for (int k = 0; k < chops + saved; ++k)
    {
        const auto c = candidate (k);
        PrimedStateKey key;

        if (! makeKey (c, key))
            continue;

        // Built at once rather than after a round trip for the content hash.
        const auto found = held (c, key, false);

        if (found == Held::ready)
            continue;

        ++notReady;

        if (found == Held::absent)
            request (c, key, touchedFrom);
    }

    return notReady;
}

bool PrimingSweep::isPolyphonicStart (int track) const noexcept
{
    if (settings.exploreActive)
        return false;

    if (keyMap.tracks[(size_t) track].polyphonic)
        return true;

    return settings.performanceOverlap && ! (track == activeTrack && tracks[(size_t) track].slice.active);
}

bool PrimingSweep::makeKey (const Candidate& c, PrimedStateKey& key) noexcept
{
    const auto& state = tracks[(size_t) c.track];
    const auto* model = processors.voiceStretchers[0].get();

    if (! state.hasPlayableAudio() || state.timeStretcher == nullptr || ! processors.isConstructed() || model == nullptr)
        return false;

    auto saved = c.saved;
    auto index = c.index;

    if (! saved)
        if (const auto match = TriggerSupport::findSavedChopForChop (state.tables, index); match >= 0)
        {
            saved = true;
            index = match;
        }

    int start = 0, end = 0;

    if (! TriggerSupport::resolveTriggerRange (state.tables, state.recordedBuffer.getNumSamples(), saved, index, -1, start, end)
        || end <= start)
        return false;

    // Both voice kinds take the chop's shaping, gain and rates as a poly voice's set-up finds them.
    scratch = {};
    const auto rates = polyRenderer.setUpVoice (scratch, c.track, saved, index, start, end, 1.0f);
    const auto block = model->getBlockSamples();
    const auto interval = model->getIntervalSamples();

    if (isPolyphonicStart (c.track))
    {
        scratch.loop = triggering.flagsFor (c.track, saved, index).loop;

        if (! polyRenderer.makePrimedStateKey (scratch, { rates.timeRatio, rates.semitones, block, interval, true, false }, key))
            return false;
    }
    else
    {
        auto& slice = scratchSlice;
        slice.active = true;
        slice.startFrame = start;
        slice.endFrame = end;
        slice.reverse = scratch.reverse;
        slice.loop = saved ? triggering.flagsFor (c.track, saved, index).loop : index == TriggerSupport::frameSpan;
        slice.wrapped = false;
        slice.chop.envelope = scratch.envelope;
        slice.envelopePosition = 0;
        slice.currentGain = slice.targetGain = scratch.gainCurrent;

        if (! TrackVoiceRenderer::makeSliceKey ({ slice, state.recordedBuffer, state.timeStretcher->channels, rates.timeRatio,
                                                  rates.semitones, true, block, interval,
                                                  TrackVoiceRenderer::outputLookahead (processors, settings), false },
                                                settings, shape, key))
            return false;
    }

    // A loop too short to warm up without wrapping is left to its own starts.
    if (key.looping != 0)
    {
        const auto outputLatency = block - block / 2 + interval;
        const auto shortest = block / 2 + PrimedKeys::loopCrossfadeFrames (key)
                            + (int) std::ceil (outputLatency / (double) key.timeRatio) + 4;

        if (key.chopEnd - key.chopStart < shortest)
            return false;
    }

    return true;
}

//==============================================================================
PrimingSweep::Held PrimingSweep::held (const Candidate& c, PrimedStateKey& key, bool adoptByContent) noexcept
{
    const auto generation = tracks[(size_t) c.track].audioGeneration.load();

    for (auto& slot : cache.slots)
        if (slot.state.load (std::memory_order_acquire) == PrimedStateSlot::ready && slot.ownerTrack == c.track
            && slot.ownerAudioGeneration == generation && PrimedKeys::keysEqual (slot.key, key))
        {
            slot.useStamp = cache.pass;
            return Held::ready;
        }

    for (const auto& r : cache.requests)
        if (r.isPending() && r.track == c.track
            && r.audioGeneration == generation && PrimedKeys::keysEqual (r.key, key))
        {
            passClean = false;
            return Held::pending;
        }

    // Bit-identical audio elsewhere (a duplicated track) may have made this state already, when a
    // state with the same fields is ready. The check needs the region's content hash, which the
    // message thread works out once; a region it could not hash is built (the build hashes its copy).
    if (! adoptByContent || ! cache.holdsFieldsOf (key))
        return Held::absent;

    const auto* model = processors.voiceStretchers[0].get();
    const auto range = PrimedKeys::contentRange (key, model->getBlockSamples(), model->getIntervalSamples());
    const PrimedContentHashes::Region region { c.track, generation, range.first, range.end, PrimedKeys::contentChannels (key) };

    switch (cache.contentHashes.find (region, key.contentHash))
    {
        case PrimedContentHashes::Lookup::missing:
            cache.contentHashes.want (region);
            passClean = false;
            return Held::pending;

        case PrimedContentHashes::Lookup::wanted:
            passClean = false;
            return Held::pending;

        case PrimedContentHashes::Lookup::absent:
            return Held::absent;

        case PrimedContentHashes::Lookup::ready:
            break;
    }

    if (auto* slot = cache.findReady (key))
    {
        slot->ownerTrack = c.track;
        slot->ownerAudioGeneration = generation;
        slot->useStamp = cache.pass;
        return Held::ready;
    }

    return Held::absent;
}

bool PrimingSweep::request (const Candidate& c, const PrimedStateKey& key, int64_t heldSetFrom) noexcept
{
    passClean = false;

    const auto& state = tracks[(size_t) c.track];
    const auto& audio = state.recordedBuffer;
    const auto* model = processors.voiceStretchers[0].get();
    const auto block = model->getBlockSamples();
    const auto outputLatency = block - block / 2 + model->getIntervalSamples();
    const auto range = PrimedKeys::inputRange (key, block / 2, outputLatency, PrimedKeys::loopCrossfadeFrames (key));
    const auto frames = range.end - range.first;
    const auto channels = std::min (key.sourceChannels, key.voiceChannels);
    const auto rate = (float) shape.sampleRate;
    PrimedBuildRequest* free = nullptr;

    // The sweep's own pace keeps to the first few requests; a held set may use them all.
    const auto usable = heldSetFrom >= 0 ? PrimedStateCache::numRequests : PrimedStateCache::numSweepRequests;

    for (int i = 0; i < usable; ++i)
    {
        auto& r = cache.requests[(size_t) i];

        if (r.state.load (std::memory_order_acquire) != PrimedBuildRequest::idle)
            continue;

        if (r.sampleRate != rate)
        {
            r.state.store (PrimedBuildRequest::unprepared, std::memory_order_release);
            continue;
        }

        if (r.audio.getNumChannels() >= channels && r.audio.getNumSamples() >= frames)
        {
            free = &r;
            break;
        }
    }

    if (free == nullptr || frames < 1)
        return false;

    // Only a slot left unused in this pass and the one before gives way; for a held chop set, any
    // the set does not use.
    const auto pass = cache.pass;
    PrimedStateSlot* slot = nullptr;

    if (heldSetFrom >= 0)
        slot = cache.takeSlot (rate, [heldSetFrom] (const PrimedStateSlot& s) { return s.useSequence <= (uint64_t) heldSetFrom; });

    if (slot == nullptr)
        slot = cache.takeSlot (rate, [pass] (const PrimedStateSlot& s) { return s.useStamp + 2 <= pass; });

    if (slot == nullptr)
        return false;

    for (int ch = 0; ch < channels; ++ch)
    {
        if (audio.hasBeenCleared())
            free->audio.clear (ch, 0, frames);
        else
            free->audio.copyFrom (ch, 0, audio, ch, range.first, frames);
    }

    free->key = key;
    free->track = c.track;
    free->audioGeneration = state.audioGeneration.load();
    free->capturedStart = range.first;
    free->capturedFrames = frames;

    slot->useStamp = pass;
    slot->useSequence = ++cache.useSequence;
    slot->state.store (PrimedStateSlot::building, std::memory_order_release);

    free->targetSlot = slot;
    free->state.store (PrimedBuildRequest::waiting, std::memory_order_release);
    return true;
}
