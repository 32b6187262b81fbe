/*
 * Filters a block in place with the two cut filters, then runs it through the selected reverb
 * character, or through two of them while a change of character is crossfading. updateParameters
 * must come before process in a sub-block: it passes the settings to all four characters and
 * starts a switch when the type differs. A private copy of the rack's mix ramp tells the switch
 * whether a crossfade would be heard. The output is fully wet, as the dry share belongs to the
 * rack.
 */
#include "ReverbEffect.h"

#include "RackEffectFactory.h"

#include <algorithm>
#include <cmath>

int ReverbEffect::characterFor (int reverbType) noexcept
{
    return reverbType == spring || reverbType == plate || reverbType == shimmer ? reverbType : hall;
}

ReverbEffect::ReverbEffect()
{
    hallUnit.setSampleRate (44100.0);
    crossfade.setCurrentAndTargetValue (1.0f);
}

void ReverbEffect::prepare (const RackEffectSpec& spec, RackWorkspace& workspace)
{
    const double sr = spec.sampleRate;
    // The characters handle at most two channels; further ones pass through untouched.
    const int channels = std::min (spec.numChannels, 2);
    maximumBlockSize = std::max (1, spec.maximumBlockSize);

    hallUnit.setSampleRate (sr);
    springNetwork.prepare (sr);
    plateNetwork.prepare (sr);
    shimmerNetwork.prepare (sr);
    lowCut.prepare (sr, maximumBlockSize, channels);
    highCut.prepare (sr, maximumBlockSize, channels);

    // The outgoing character's copy of the block during a crossfade.
    workspace.reserve (channels, maximumBlockSize);

    mix.reset (spec.rampSteps);
    // About 3840 samples at 48 kHz. A rate so low that this gives 0 steps makes switchCharacter
    // change over at once.
    crossfadeSteps = (int) std::floor (0.08 * sr);
    crossfade.reset (crossfadeSteps);
    crossfade.setCurrentAndTargetValue (1.0f);
    crossfadeFinished = false;
    adoptCharacter = true;
}

void ReverbEffect::updateParameters (const RackParameters& parameters) noexcept
{
    const auto& s = parameters.settings;

    // Switching off aims at 0 rather than jumping there, so the reverb still counts as audible
    // during its fade-out.
    mix.setTargetValue (s.ReverbEnabled ? s.ReverbMix : 0.0f);

    juce::Reverb::Parameters hallParameters;
    hallParameters.roomSize = s.ReverbSize;
    hallParameters.damping = s.ReverbDamping;
    hallParameters.wetLevel = 1.0f;
    hallParameters.dryLevel = 0.0f;
    hallParameters.width = s.ReverbWidth;
    hallParameters.freezeMode = 0.0f;
    hallUnit.setParameters (hallParameters);

    springNetwork.setSpringCount (s.ReverbSpringCount);
    springNetwork.setTone (s.ReverbSpringBass, s.ReverbSpringTreble, s.ReverbHighCutHz);
    plateNetwork.setParameters (s.ReverbPlateDecay, s.ReverbPlateDamp, s.ReverbHighCutHz);
    plateNetwork.setWidth (s.ReverbPlateWidth);
    shimmerNetwork.setParameters (s.ReverbShimmerShift, s.ReverbShimmerAmount, s.ReverbShimmerDecay, s.ReverbShimmerDamp,
                                  s.ReverbLowCutHz, s.ReverbHighCutHz);

    lowCut.setTargetFrequency (s.ReverbLowCutHz);
    highCut.setTargetFrequency (s.ReverbHighCutHz);

    const int character = characterFor (s.ReverbType);
    // The first update after prepare has no earlier sound to fade from, so both characters take
    // the stored type directly.
    if (adoptCharacter)
    {
        adoptCharacter = false;
        currentCharacter = previousCharacter = character;
    }
    else if (character != currentCharacter)
    {
        switchCharacter (character);
    }
}

void ReverbEffect::switchCharacter (int character) noexcept
{
    previousCharacter = currentCharacter;
    currentCharacter = character;
    // The incoming character may still hold an old tail, for example when a second switch dropped
    // it in the middle of a crossfade, so it is cleared on entry.
    clearCharacter (character);

    if (isAudible() && crossfadeSteps >= 1)
    {
        // The jump to 0 must come first: setting the target to 1 from there starts the ramp, while
        // from 1 there would be nothing to smooth.
        crossfade.setCurrentAndTargetValue (0.0f);
        crossfade.setTargetValue (1.0f);
    }
    else
    {
        crossfade.setCurrentAndTargetValue (1.0f);
        // With both equal, a later block has no outgoing character to clear.
        previousCharacter = currentCharacter;
    }
}

void ReverbEffect::settleSmoothers() noexcept
{
    mix.setCurrentAndTargetValue (mix.getTargetValue());
    lowCut.settle();
    highCut.settle();
    springNetwork.settleLevels();
}

void ReverbEffect::clearCharacter (int character) noexcept
{
    switch (character)
    {
        case spring:  springNetwork.clear(); break;
        case plate:   plateNetwork.clear(); break;
        case shimmer: shimmerNetwork.clear(); break;
        default:      hallUnit.reset(); break;
    }
}

void ReverbEffect::processReverbMode (int character, float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, 2);
    if (numChannels < 1 || numSamples < 1)
        return;

    switch (character)
    {
        case spring:  springNetwork.process (channels, numChannels, numSamples); break;
        case plate:   plateNetwork.process (channels, numChannels, numSamples); break;
        case shimmer: shimmerNetwork.process (channels, numChannels, numSamples); break;
        default:
            if (numChannels > 1)
                hallUnit.processStereo (channels[0], channels[1], numSamples);
            else
                hallUnit.processMono (channels[0], numSamples);
            break;
    }
}

void ReverbEffect::process (const RackBlock& block) noexcept
{
    const int numSamples = block.numSamples;
    const int numChannels = std::min (block.numChannels, 2);
    // Advanced before the early return below, so that a block without usable channels still keeps
    // this ramp in step with the rack's.
    mix.skip (numSamples);

    if (numChannels < 1 || numSamples < 1)
        return;

    float* const* channels = block.channels;

    // The filters run ahead of the copy made for a crossfade, so both characters hear the same
    // filtered input and the filter states advance once.
    if (lowCut.beginBlock (numSamples))
        lowCut.process (channels, numChannels, numSamples);
    if (highCut.beginBlock (numSamples))
        highCut.process (channels, numChannels, numSamples);

    // Tested once per block. If the ramp ends inside the block, getNextValue stays at 1 for the
    // rest, which leaves the incoming character at full level and the outgoing one at practically
    // 0.
    if (crossfade.isSmoothing())
    {
        float* outgoing[2] {};
        for (int c = 0; c < numChannels; ++c)
        {
            outgoing[c] = block.workspace->getChannel (c);
            // Copied before either character runs, because both work in place.
            std::copy (channels[c], channels[c] + numSamples, outgoing[c]);
        }

        processReverbMode (previousCharacter, outgoing, numChannels, numSamples);
        processReverbMode (currentCharacter, channels, numChannels, numSamples);

        constexpr float quarterTurn = juce::MathConstants<float>::halfPi;
        // Sine and cosine gains keep the sum of their squares at 1: halfway, at x = 0.5, both are
        // about 0.707.
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = crossfade.getNextValue();
            const float incoming = std::sin (quarterTurn * x);
            const float fading = std::cos (quarterTurn * x);
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] = channels[c][i] * incoming + outgoing[c][i] * fading;
        }

        // Set by every crossfading block, but acted on only by the first block that finds the ramp
        // at rest.
        crossfadeFinished = true;
        return;
    }

    if (crossfadeFinished)
    {
        // The outgoing tail is cut, not left to ring on unheard (and never the one now playing).
        if (previousCharacter != currentCharacter)
            clearCharacter (previousCharacter);
        previousCharacter = currentCharacter;
        crossfadeFinished = false;
    }

    processReverbMode (currentCharacter, channels, numChannels, numSamples);
}

void ReverbEffect::processWhileIdle (const RackBlock& block) noexcept
{
    // process does not run while the effect is idle, so the ramp has to be advanced here to stay
    // in step.
    mix.skip (block.numSamples);
}

void ReverbEffect::clearState() noexcept
{
    hallUnit.reset();
    springNetwork.clear();
    plateNetwork.clear();
    shimmerNetwork.clear();
    lowCut.reset();
    highCut.reset();
    // A crossfade in progress is abandoned, since both tails are now silent. The current character
    // is kept, so a different type in the next update still goes through switchCharacter.
    crossfade.setCurrentAndTargetValue (1.0f);
    previousCharacter = currentCharacter;
    crossfadeFinished = false;
}

// Defined here because make_unique needs the complete class, which the factory header only
// declares.
template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<ReverbEffect>()
{
    return std::make_unique<ReverbEffect>();
}
