/*
 * Passes rate and depth from the settings to the framework's chorus and runs it in place over the
 * block. Empty blocks return before an audio block is built from them.
 */
#include "ChorusEffect.h"

#include "RackEffectFactory.h"

#include <algorithm>

void ChorusEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    chorus.prepare ({ spec.sampleRate, (juce::uint32) std::max (1, spec.maximumBlockSize), (juce::uint32) spec.numChannels });
}

void ChorusEffect::updateParameters (const RackParameters& parameters) noexcept
{
    const auto& s = parameters.settings;
    chorus.setRate (s.ChorusRate);
    chorus.setDepth (s.ChorusDepth);
    // This and the next two values are constants that prepare does not set, so an update has to
    // precede the first block.
    chorus.setMix (1.0f);
    chorus.setCentreDelay (7.0f);
    chorus.setFeedback (0.0f);
}

void ChorusEffect::process (const RackBlock& block) noexcept
{
    if (block.numChannels < 1 || block.numSamples < 1)
        return;

    auto audio = block.getAudioBlock();
    chorus.process (juce::dsp::ProcessContextReplacing<float> (audio));
}

void ChorusEffect::clearState() noexcept
{
    chorus.reset();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<ChorusEffect>()
{
    return std::make_unique<ChorusEffect>();
}
