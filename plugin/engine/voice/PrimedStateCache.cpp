/*
 * Holds a pool of primed stretcher states and takes its slots from empty through prepared to ready
 * and back. prepareStorage derives buffer sizes and a slot limit from a model stretcher, then
 * reserveSlots gives empty slots their memory. capture fills a slot from a voice's stretcher;
 * findReady and restore bring it back for a later start. A stretcher still loading from a slot
 * pins it until the load is over. State words hand slots and requests between threads, while the
 * reservation mutex guards the model, its rate and the marks on slots being reserved.
 */
#include "PrimedStateCache.h"

#include "audio/VoiceTimeStretcher.h"
#include "audio/WrittenPages.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The longest input region a start can need: the slowest ratio, without loop widening.
    int requestFramesFor (const VoiceTimeStretcher& stretcher) noexcept
    {
        // Half a block leads in, and the output latency is converted to input frames by dividing
        // by the ratio. With a block of 4000, an interval of 1000 and a lowest ratio of 0.5, the
        // latency is 3000, which needs 6000 frames, so the result is 2000 + 6000 + 2 = 8002.
        const auto block = stretcher.getBlockSamples();
        const auto outputLatency = block - block / 2 + stretcher.getIntervalSamples();
        return block / 2 + (int) std::ceil (outputLatency / PrimedKeys::lowestTimeRatio) + 2;
    }
}

int PrimedStateCache::countReady() const noexcept
{
    int n = 0;

    for (const auto& slot : slots)
        n += slot.state.load (std::memory_order_acquire) == PrimedStateSlot::ready ? 1 : 0;

    return n;
}

int64_t PrimedStateCache::storageBudgetAt (double sampleRate) noexcept
{
    // The budget grows with the sample rate above the base rate but does not shrink below it:
    // twice the base rate doubles it, half the base rate leaves it unchanged.
    return (int64_t) std::ceil ((double) storageBudgetBytes * std::max (1.0, sampleRate / budgetBaseRate));
}

int PrimedStateCache::slotsWithinBudget (int64_t bytesPerState, double sampleRate) noexcept
{
    // A budget of 100 units and states of 3 units give 33 slots, capped at numSlots. At least one
    // slot is allowed even when a single state exceeds the budget, and a size of zero cannot cause
    // a division by zero.
    return (int) std::clamp<int64_t> (storageBudgetAt (sampleRate) / std::max<int64_t> (1, bytesPerState), 1, numSlots);
}

int PrimedStateCache::reservedAt (float sampleRate) const noexcept
{
    int reserved = 0;

    // The state is tested before the rate because reserveSlots writes the rate while the slot
    // still reads as empty.
    for (const auto& slot : slots)
        reserved += slot.state.load (std::memory_order_acquire) != PrimedStateSlot::empty && slot.sampleRate == sampleRate ? 1 : 0;

    return reserved;
}

bool PrimedStateCache::needsPreparation (float sampleRate) const noexcept
{
    int empty = 0, prepared = 0;

    for (const auto& slot : slots)
    {
        const auto state = slot.state.load (std::memory_order_acquire);
        empty += state == PrimedStateSlot::empty ? 1 : 0;
        prepared += state == PrimedStateSlot::prepared && slot.sampleRate == sampleRate ? 1 : 0;
    }

    // A request without its audio buffer calls for preparation however many slots are prepared.
    for (const auto& request : requests)
        if (request.state.load (std::memory_order_acquire) == PrimedBuildRequest::unprepared)
            return true;

    // The budget is known once a preparation at this rate has run.
    const auto allowed = slotsAllowedRate.load (std::memory_order_acquire) == sampleRate ? slotsAllowed.load (std::memory_order_relaxed)
                                                                                          : numSlots;

    // Otherwise all three conditions must hold. With 4 slots to keep prepared and 3 prepared, the
    // answer is still no once 10 of 10 allowed slots are reserved.
    return empty > 0 && prepared < std::max (slotsKeptPrepared, preparedWanted.load (std::memory_order_relaxed))
        && reservedAt (sampleRate) < allowed;
}

void PrimedStateCache::prepareStorage (float sampleRate, int mostSlots)
{
    // Written as a negation so that a NaN rate is turned away along with zero and negative ones.
    if (! (sampleRate > 0.0f))
        return;

    int frames = 0;
    {
        // The lock covers the model and the frame count; the request buffers are sized after it is
        // released.
        const std::scoped_lock lock (reservation);

        if (reservationModel == nullptr || reservationRate != sampleRate)
        {
            // A stereo stretcher at this rate tells the sizes; a mono one needs less.
            auto model = std::make_shared<VoiceTimeStretcher> (seed);
            model->prepare (2, sampleRate);
            slotsAllowed.store (slotsWithinBudget (PrimedStretchState::bytesFor (*model), sampleRate), std::memory_order_relaxed);
            // The rate is stored after the limit, with release, so that needsPreparation, on
            // seeing this rate, also sees the limit that belongs to it.
            slotsAllowedRate.store (sampleRate, std::memory_order_release);
            reservationModel = std::move (model);
            reservationRate = sampleRate;
        }

        frames = requestFramesFor (*reservationModel);
    }

    for (auto& request : requests)
    {
        if (request.state.load (std::memory_order_acquire) != PrimedBuildRequest::unprepared)
            continue;

        WrittenPages::setSize (request.audio, 2, frames);
        request.sampleRate = sampleRate;
        // Making the request idle comes last, once its buffer and rate are in place for whoever
        // picks it up.
        request.state.store (PrimedBuildRequest::idle, std::memory_order_release);
    }

    reserveSlots (mostSlots);
}

// Works in three stages: it marks empty slots under the lock, allocates their memory without it,
// then takes the lock again to remove the marks. Several threads can therefore reserve at once
// without waiting for each other's allocations. Returns the number of slots reserved, 0 if no
// model exists yet.
int PrimedStateCache::reserveSlots (int most)
{
    std::array<int, numSlots> taken {};
    int count = 0;
    float rate = 0.0f;
    std::shared_ptr<const VoiceTimeStretcher> model;
    {
        const std::scoped_lock lock (reservation);

        if (reservationModel == nullptr)
            return 0;

        rate = reservationRate;
        // Sharing ownership keeps this model alive through the allocations below, even if
        // prepareStorage replaces it for a new rate meanwhile.
        model = reservationModel;
        const auto kept = std::max (slotsKeptPrepared, preparedWanted.load (std::memory_order_relaxed));
        const auto allowed = slotsAllowed.load (std::memory_order_relaxed);
        int prepared = 0, reserved = 0;

        // Slots other builders are reserving count as prepared already.
        for (size_t i = 0; i < slots.size(); ++i)
        {
            const auto state = slots[i].state.load (std::memory_order_acquire);
            const auto atRate = reserving[i] || (state != PrimedStateSlot::empty && slots[i].sampleRate == rate);
            prepared += reserving[i] || (state == PrimedStateSlot::prepared && atRate) ? 1 : 0;
            reserved += atRate ? 1 : 0;
        }

        // Stops at the first limit reached. With 4 to keep and 1 prepared, three more are wanted,
        // but if 9 of 10 allowed slots are reserved, just one is taken.
        for (size_t i = 0; i < slots.size() && count < most && prepared < kept && reserved < allowed; ++i)
            if (! reserving[i] && slots[i].state.load (std::memory_order_acquire) == PrimedStateSlot::empty)
            {
                // The slot's state stays empty for now, so this mark is what keeps another caller
                // from choosing it too.
                reserving[i] = true;
                taken[(size_t) count++] = (int) i;
                ++prepared;
                ++reserved;
            }
    }

    for (int k = 0; k < count; ++k)
    {
        auto& slot = slots[(size_t) taken[(size_t) k]];
        slot.snapshot.reserveFor (*model);
        slot.sampleRate = rate;
        slot.state.store (PrimedStateSlot::prepared, std::memory_order_release);
    }

    // The marks go after the slots have become prepared, which leaves no moment when a slot being
    // reserved looks free.
    const std::scoped_lock lock (reservation);

    for (int k = 0; k < count; ++k)
        reserving[(size_t) taken[(size_t) k]] = false;

    return count;
}

PrimedStateSlot* PrimedStateCache::findReady (const PrimedStateKey& key) noexcept
{
    // The hash is compared first, which rules out most other keys before the full comparison.
    for (auto& slot : slots)
        if (slot.state.load (std::memory_order_acquire) == PrimedStateSlot::ready && slot.key.contentHash == key.contentHash
            && PrimedKeys::keysEqual (slot.key, key))
            return &slot;

    return nullptr;
}

// Makes no separate test of the content hash as findReady does, so it can be asked before the hash
// has been worked out.
bool PrimedStateCache::holdsFieldsOf (const PrimedStateKey& key) const noexcept
{
    return std::any_of (slots.begin(), slots.end(), [&key] (const PrimedStateSlot& slot)
                        {
                            return slot.state.load (std::memory_order_acquire) == PrimedStateSlot::ready
                                && PrimedKeys::keysEqual (slot.key, key);
                        });
}

bool PrimedStateCache::restore (PrimedStateSlot& slot, VoiceTimeStretcher& stretcher, int index) noexcept
{
    // A failed restore returns before any pin, use mark or counter has changed.
    if (! stretcher.restorePrimedState (slot.snapshot))
        return false;

    if (pinWhileLoading (slot, stretcher, index))
        ++counters.spreadLoads;

    slot.useSequence = ++useSequence;
    // Stamping the current pass keeps the slot out of capture's first choice, which looks for
    // slots unused for two passes.
    slot.useStamp = pass;
    ++counters.hits;
    return true;
}

bool PrimedStateCache::pinWhileLoading (PrimedStateSlot& slot, const VoiceTimeStretcher& stretcher, int index) noexcept
{
    auto*& pin = pinned[(size_t) index];

    // A stretcher holds at most one pin, so the earlier one is released first. If it is on the
    // same slot, the count simply drops and rises again, say from 2 to 1 and back to 2.
    if (pin != nullptr)
    {
        pin->pinCount = std::max (0, pin->pinCount - 1);
        pin = nullptr;
    }

    // With nothing pending the stretcher no longer needs the snapshot, and the slot is left
    // unpinned.
    if (stretcher.getPendingState() == nullptr)
        return false;

    ++slot.pinCount;
    pin = &slot;
    return true;
}

void PrimedStateCache::capture (VoiceTimeStretcher& stretcher, int index, const PrimedStateKey& key,
                                const PrimedVoiceProgress& progress, int ownerTrack, int ownerAudioGeneration) noexcept
{
    // What the page can play stays while anything else can give way.
    const auto offPage = [this] (const PrimedStateSlot& s) { return s.useStamp + 2 <= pass; };
    // In pass 10 a slot last used in pass 8 or earlier may be taken, while those from passes 9 and
    // 10 are spared. If this finds none, the second try accepts a slot of any age.
    auto* slot = takeSlot (engineSampleRate, offPage);

    if (slot == nullptr)
        slot = takeSlot (engineSampleRate, [] (const PrimedStateSlot&) { return true; });

    if (slot == nullptr || ! stretcher.handOverPrimedState (slot->snapshot))
        return;

    // The stretcher may still be loading from the snapshot it has just handed over, so the pin is
    // set before the slot is published as ready.
    pinWhileLoading (*slot, stretcher, index);

    slot->key = key;
    slot->progress = progress;
    slot->ownerTrack = ownerTrack;
    slot->ownerAudioGeneration = ownerAudioGeneration;
    slot->useStamp = pass;
    slot->useSequence = ++useSequence;
    slot->state.store (PrimedStateSlot::ready, std::memory_order_release);
    ++counters.saves;
    publishHeld();
}

void PrimedStateCache::servicePin (int index, VoiceTimeStretcher* stretcher, bool ran, bool keep) noexcept
{
    auto*& pin = pinned[(size_t) index];

    if (pin == nullptr)
        return;

    // A stretcher that did not run has not moved its pending load on, so it is dealt with here:
    // continued if the voice is kept, or dropped by resetting the split state.
    if (stretcher != nullptr && stretcher->getPendingState() != nullptr && ! ran)
    {
        if (keep)
            stretcher->continuePendingStateLoad (1, 1);
        else
            stretcher->resetSplitState();
    }

    // Releases the pin once the stretcher is gone or has nothing pending; a load still under way
    // keeps it for a later call.
    if (stretcher == nullptr || stretcher->getPendingState() == nullptr)
    {
        pin->pinCount = std::max (0, pin->pinCount - 1);
        pin = nullptr;
    }
}

void PrimedStateCache::resetForRateChange (const Stretchers& stretchers) noexcept
{
    for (int i = 0; i < numStretchers; ++i)
    {
        auto* stretcher = stretchers[(size_t) i];

        // Pending loads are dealt with before the slots below are emptied, because they read from
        // those slots' snapshots.
        if (stretcher != nullptr && stretcher->getPendingState() != nullptr)
            stretcher->continuePendingStateLoad (1, 1);

        if (auto*& pin = pinned[(size_t) i]; pin != nullptr)
        {
            pin->pinCount = std::max (0, pin->pinCount - 1);
            pin = nullptr;
        }
    }

    for (auto& slot : slots)
    {
        const auto state = slot.state.load (std::memory_order_acquire);

        // Slots in other states, such as one being built, are left alone, as their builder still
        // writes to them and will store the next state itself.
        if (state == PrimedStateSlot::prepared || state == PrimedStateSlot::ready)
        {
            slot.useStamp = 0;
            slot.state.store (PrimedStateSlot::empty, std::memory_order_release);
        }
    }

    // Likewise, a waiting or building request keeps its buffer; only idle ones are sent back to be
    // sized for the new rate.
    for (auto& request : requests)
        if (request.state.load (std::memory_order_acquire) == PrimedBuildRequest::idle)
            request.state.store (PrimedBuildRequest::unprepared, std::memory_order_release);

    counters.held = 0;
}

void PrimedStateCache::hashContent (PrimedStateKey& key, const juce::AudioBuffer<float>& audio, int track, int generation,
                                    int blockSamples, int intervalSamples) noexcept
{
    // The range is derived from the key's other fields and the stretcher's sizes, so the key has
    // to be filled in before this call.
    const auto range = PrimedKeys::contentRange (key, blockSamples, intervalSamples);
    key.contentHash = contentHashes.hashOf ({ track, generation, range.first, range.end, PrimedKeys::contentChannels (key) }, audio);
}
