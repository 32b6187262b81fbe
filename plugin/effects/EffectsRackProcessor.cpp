/*
 * Runs a chain of effects in place, each slot reading what the slot before it wrote. Every
 * sub-block first retargets the mix ramps and units, then has the ducker compute its gains, then
 * walks the slots in user order. The slots run one after another and so share one dry buffer and
 * one workspace. A flag for a still silent buffer travels along the chain until the first effect
 * writes. Nothing is processed until prepare has set a positive block size.
 */
#include "EffectsRackProcessor.h"

#include "RackEffectFactory.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// The field each type's mix smoother is driven to while the type is enabled; a type without one
// is heard whole.
constexpr float Model::EffectsRack::* mixFields[] {
   // The list expands this macro once per type, so an entry's position in the table is its type
   // number.
   #define TAVIK_EFFECT_TYPE(type, unit, enabled, mix, ...) mix,
   #include "core/EffectTypes.def"
   #undef TAVIK_EFFECT_TYPE
};

// Stops the build when the list and the type count part ways, since the table is indexed by type
// without a bounds check.
static_assert (std::size (mixFields) == Model::numEffectTypes);

float mixTargetWhileEnabled (const Model::EffectsRack& s, int effectType) noexcept
{
    const auto field = mixFields[effectType];
    return field != nullptr ? s.*field : 1.0f;
}

bool isValidType (int effectType) noexcept
{
    return effectType >= 0 && effectType < Model::numEffectTypes;
}
}

EffectsRackProcessor::EffectsRackProcessor()
{
    for (int t = 0; t < Model::numEffectTypes; ++t)
        units[(std::size_t) t] = RackEffectFactory::create (t);
}

EffectsRackProcessor::~EffectsRackProcessor() = default;

void EffectsRackProcessor::prepare (double newSampleRate, int maximumBlockSize, int newNumChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::max (1, newNumChannels);
    maximumBlockSize = std::max (0, maximumBlockSize);

    // The 30 ms factor is taken in single precision before the product, as everywhere in the rack.
    const int rampSteps = (int) std::floor (sampleRate * (double) 0.03f);

    // Every unit's prepare runs between beginReservations and commit. At 44100 Hz rampSteps is
    // 1322, not 1323, because 0.03f lies just below 0.03 and floor drops the fraction.
    workspace.beginReservations();
    const RackEffectSpec spec { sampleRate, maximumBlockSize, numChannels, rampSteps };
    for (auto& unit : units)
        if (unit != nullptr)
            unit->prepare (spec, workspace);
    workspace.commit();

    if (dryBuffer.getNumChannels() != numChannels || dryBuffer.getNumSamples() != maximumBlockSize)
        dryBuffer.setSize (numChannels, maximumBlockSize);
    // clear() returns early on a buffer flagged clear, so the flag is dropped first to have the
    // zeros really written.
    dryBuffer.setNotClear();
    dryBuffer.clear();

    ducker.prepare (sampleRate, maximumBlockSize, rampSteps);
    subBlockChannels.assign ((std::size_t) numChannels, nullptr);

    for (auto& smoother : mixSmoothers)
        smoother.reset (rampSteps);

    // The targets have to be set before the ramps are settled: this call hands out the current
    // settings, and the lines after it jump the smoothers, the ducker and the units there, so
    // playback starts without a fade.
    updateParameters();
    for (auto& smoother : mixSmoothers)
        smoother.setCurrentAndTargetValue (smoother.getTargetValue());
    ducker.settle();
    for (auto& unit : units)
        if (unit != nullptr)
            unit->settleSmoothers();

    // process does nothing while this is 0, which is also the case after preparing with a block
    // size of 0 or less.
    preparedBlockSize = maximumBlockSize;
    reset();
    paramChangeCountdown = 0;
}

void EffectsRackProcessor::setParameters (const Model::EffectsRack& settings) noexcept
{
    rackSettings = settings;
    // At 44100 Hz this is 11025 samples.
    paramChangeCountdown = (int) std::nearbyint ((float) sampleRate * 0.25f);

    // Only the rack's own copy is changed. A hidden effect that was sounding gets mix target 0 at
    // the next sub-block and fades out.
    for (int t = 0; t < Model::numEffectTypes; ++t)
        if (! rackSettings.ShownKeys[(std::size_t) t])
            *rackSettings.getEnabledFlag (t) = false;
}

void EffectsRackProcessor::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int totalSamples = buffer.getNumSamples();
    if (preparedBlockSize <= 0 || totalSamples <= 0)
        return;

    const int channelsToUse = std::min (numChannels, buffer.getNumChannels());
    // Read pointers leave the buffer's cleared flag alone; it is dropped only once an effect writes.
    auto* const* base = const_cast<float* const*> (buffer.getArrayOfReadPointers());

    // A buffer that fits is run through its own channel pointers, and it keeps its cleared flag if
    // no effect wrote to it.
    if (totalSamples <= preparedBlockSize)
    {
        bool cleared = buffer.hasBeenCleared();
        processSubBlock (base, channelsToUse, totalSamples, cleared);
        if (! cleared)
            buffer.setNotClear();
        return;
    }

    // The flag describes the whole buffer and cannot stand for a partly written one, so it is
    // dropped up front and every sub-block counts as holding audio.
    buffer.setNotClear();

    // With a prepared size of 512, 1200 samples run as 512, 512 and 176. The pointer list was
    // sized in prepare, so nothing is allocated here.
    for (int offset = 0; offset < totalSamples; offset += preparedBlockSize)
    {
        const int length = std::min (preparedBlockSize, totalSamples - offset);
        for (int c = 0; c < channelsToUse; ++c)
            subBlockChannels[(std::size_t) c] = base[c] + offset;

        bool cleared = false;
        processSubBlock (subBlockChannels.data(), channelsToUse, length, cleared);
    }
}

void EffectsRackProcessor::reset() noexcept
{
    for (auto& unit : units)
        if (unit != nullptr)
            unit->reset();

    dryBuffer.clear();
    hasReceivedInput = false;
    tailSourceActive = false;
    ducker.reset();
}

bool EffectsRackProcessor::hasActiveEffects() const noexcept
{
    // The enabled flag is checked besides the ramp because new settings reach the smoothers only
    // at the next sub-block. A type just switched off still counts until its fade has ended.
    for (int t = 0; t < Model::numEffectTypes; ++t)
        if (*rackSettings.getEnabledFlag (t) || isActive (t))
            return true;

    return false;
}

void EffectsRackProcessor::setEffectUnit (int effectType, std::unique_ptr<RackEffect> unit)
{
    if (! isValidType (effectType))
        return;

    // The previous unit is destroyed here. A null unit is allowed and leaves the signal of that
    // slot unchanged.
    units[(std::size_t) effectType] = std::move (unit);

    // This settles every ramp and clears the audio state of the whole rack, not just of the new
    // unit.
    if (preparedBlockSize > 0)
        prepare (sampleRate, preparedBlockSize, numChannels);
}

RackEffect* EffectsRackProcessor::getEffectUnit (int effectType) const noexcept
{
    return isValidType (effectType) ? units[(std::size_t) effectType].get() : nullptr;
}

// A type switched off stays active until its ramp reaches 0, so it fades instead of stopping; one
// enabled with a settled mix of 0 is idle. The index is not checked, so callers pass valid types
// only.
bool EffectsRackProcessor::isActive (int effectType) const noexcept
{
    const auto& smoother = mixSmoothers[(std::size_t) effectType];
    return smoother.isSmoothing() || smoother.getCurrentValue() > 0.0f || smoother.getTargetValue() > 0.0f;
}

void EffectsRackProcessor::updateParameters() noexcept
{
    for (int t = 0; t < Model::numEffectTypes; ++t)
    {
        const bool enabled = *rackSettings.getEnabledFlag (t);
        // Setting the target a smoother already has leaves a running ramp alone, so this can be
        // repeated every sub-block.
        mixSmoothers[(std::size_t) t].setTargetValue (enabled ? mixTargetWhileEnabled (rackSettings, t) : 0.0f);
    }

    // Units of disabled types are updated too, so their settings are current when they fade in.
    const RackParameters parameters { rackSettings, noiseMuted };
    for (auto& unit : units)
        if (unit != nullptr)
            unit->updateParameters (parameters);

    ducker.updateParameters (rackSettings.tail);
}

void EffectsRackProcessor::processSubBlock (float* const* channels, int numChannelsToUse, int numSamples, bool& bufferCleared) noexcept
{
    paramChangeCountdown = std::max (0, paramChangeCountdown - numSamples);
    updateParameters();

    // isActive reads the ramp targets, so updateParameters has to come first. The ducker is handed
    // the channels before any effect of this sub-block has changed them.
    const TailDucker::Candidates candidates { isActive (Model::effectDelay), isActive (Model::effectReverb), &rackSettings.OrderKeys };
    ducker.computeGains (channels, numChannelsToUse, numSamples, rackSettings.tail, tailSourceActive, candidates);

    // Entries outside the type range are passed over. A type must appear only once: a second entry
    // would advance its ramp and its unit twice per sub-block.
    for (const int effectType : rackSettings.OrderKeys)
        if (isValidType (effectType))
            processSlot (effectType, channels, numChannelsToUse, numSamples, bufferCleared);
}

void EffectsRackProcessor::processSlot (int effectType, float* const* channels, int numChannelsToUse, int numSamples, bool& bufferCleared) noexcept
{
    const auto index = (std::size_t) effectType;
    auto& smoother = mixSmoothers[index];
    auto* unit = units[index].get();
    const RackBlock block { channels, numChannelsToUse, numSamples, dryBuffer.getArrayOfReadPointers(), &workspace };

    // The state is cleared once, on the first idle block after activity, so that a later switch-on
    // does not replay an old tail. processWhileIdle runs on every idle block.
    if (! isActive (effectType))
    {
        if (wasActive[index])
        {
            if (unit != nullptr)
                unit->clearState();
            wasActive[index] = false;
        }

        if (unit != nullptr)
            unit->processWhileIdle (block);
        return;
    }

    wasActive[index] = true;

    if (unit == nullptr)
    {
        // Nothing to hear yet, but the ramp still runs its course so that the type can go idle.
        smoother.skip (numSamples);
        return;
    }

    // duckWet scales the effect's own share by the tail gains; duckDry also lowers the dry share,
    // and only when this type is the ducker's target.
    bool duckWet = false, duckDry = false;
    switch (unit->getDucking())
    {
        case RackEffect::Ducking::asDelay:
            duckWet = rackSettings.tail.TailApplyToDelay;
            duckDry = ducker.getDuckTargetType() == Model::effectDelay;
            break;
        case RackEffect::Ducking::asReverb:
            duckWet = rackSettings.tail.TailApplyToReverb;
            duckDry = ducker.getDuckTargetType() == Model::effectReverb;
            break;
        case RackEffect::Ducking::none:
            break;
    }

    // A settled, fully wet and unducked effect needs no mixing, so its output stays as it is and
    // the dry copy is saved unless the unit asks for it.
    const bool crossfade = smoother.isSmoothing() || smoother.getTargetValue() != 1.0f || duckWet || duckDry;

    // The copy has to be taken before the unit runs, because process overwrites its input.
    if (crossfade || unit->getDryCopy() == RackEffect::DryCopy::always)
        copyDry (channels, numChannelsToUse, numSamples, bufferCleared);

    unit->process (block);
    // From here on the later slots have to copy real samples as their dry signal.
    bufferCleared = false;

    if (crossfade)
        applyMixRamp (channels, smoother, numChannelsToUse, numSamples, duckWet, duckDry);
}

void EffectsRackProcessor::copyDry (const float* const* channels, int numChannelsToUse, int numSamples, bool bufferCleared) noexcept
{
    if (numSamples < 1 || numChannelsToUse < 1)
        return;

    for (int c = 0; c < numChannelsToUse; ++c)
    {
        if (bufferCleared)
            dryBuffer.clear (c, 0, numSamples); // does nothing while the dry buffer is flagged clear
        else
            dryBuffer.copyFrom (c, 0, channels[c], numSamples);
    }
}

void EffectsRackProcessor::applyMixRamp (float* const* channels, MixSmoother& smoother, int numChannelsToUse, int numSamples,
                                         bool duckWet, bool duckDry) noexcept
{
    if (duckWet || duckDry || smoother.isSmoothing())
    {
        if (numChannelsToUse < 1)
        {
            // The ramp still has to move on in time, or the type would never finish its fade.
            smoother.skip (numSamples);
            return;
        }

        const float* duckGains = ducker.getDuckGains();
        const float* dryDuckGains = ducker.getDryDuckGains();
        const float* const* dryChannels = dryBuffer.getArrayOfReadPointers();

        // The smoother advances once per sample frame, so all channels get the same mix. With m
        // 0.5 and a wet duck gain of 0.4, c is 0.2 and the dry share rises to 0.8; a dry duck gain
        // of 0.5 then brings that down to 0.4.
        for (int i = 0; i < numSamples; ++i)
        {
            const float m = smoother.getNextValue();
            const float c = duckWet ? m * duckGains[i] : m;
            const float d = duckDry ? dryDuckGains[i] : 1.0f;

            for (int ch = 0; ch < numChannelsToUse; ++ch)
            {
                channels[ch][i] = channels[ch][i] * c + dryChannels[ch][i] * (1.0f - c) * d;
            }
        }
        return;
    }

    if (numChannelsToUse < 1 || numSamples < 1)
        return;

    // The ramp is at rest here, so one pair of factors serves the whole block: a mix of 0.3 gives
    // 0.3 wet and 0.7 dry.
    const float wet = smoother.getTargetValue();
    const float dryShare = 1.0f - wet;

    for (int ch = 0; ch < numChannelsToUse; ++ch)
    {
        auto* y = channels[ch];
        const auto* dry = dryBuffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            y[i] = y[i] * wet + dry[i] * dryShare;
    }
}
