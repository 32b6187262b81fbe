#include "FlangerEffect.h"

#include "RackEffectFactory.h"

#include "NonFiniteGuard.h"

#include <algorithm>

void FlangerEffect::prepare (const RackEffectSpec& spec, RackWorkspace& workspace)
{
    preparedChannels = std::max (1, spec.numChannels);
    chorus.prepare ({ spec.sampleRate, (juce::uint32) std::max (1, spec.maximumBlockSize), (juce::uint32) preparedChannels });
    channelPointers.assign ((std::size_t) preparedChannels, nullptr);

    // The chorus works on exactly its prepared channel count; a narrower buffer borrows scratch
    // channels for the rest.
    workspace.reserve (preparedChannels, spec.maximumBlockSize);
}

void FlangerEffect::updateParameters (const RackParameters& parameters) noexcept
{
    const auto& s = parameters.settings;
    chorus.setRate (s.FlangerRate);
    chorus.setDepth (s.FlangerDepth);
    chorus.setCentreDelay (centreDelayMs);
    chorus.setFeedback (s.FlangerFeedback);
    chorus.setMix (1.0f);
}

void FlangerEffect::process (const RackBlock& block) noexcept
{
    if (block.numChannels < 1 || block.numSamples < 1)
        return;

    auto* const* scratch = block.workspace->getChannels();
    for (int c = 0; c < preparedChannels; ++c)
    {
        if (c < block.numChannels)
        {
            channelPointers[(std::size_t) c] = block.channels[c];
        }
        else
        {
            std::fill (scratch[c], scratch[c] + block.numSamples, 0.0f);
            channelPointers[(std::size_t) c] = scratch[c];
        }
    }

    juce::dsp::AudioBlock<float> audio (channelPointers.data(), (size_t) preparedChannels, (size_t) block.numSamples);
    chorus.process (juce::dsp::ProcessContextReplacing<float> (audio));

    // The chorus keeps its delay lines and feedback private; its output shows whether they hold
    // a NaN or infinity, which would otherwise circulate for ever.
    if (! NonFiniteGuard::allFinite (block.channels, block.numChannels, block.numSamples))
        chorus.reset();
}

void FlangerEffect::clearState() noexcept
{
    chorus.reset();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<FlangerEffect>()
{
    return std::make_unique<FlangerEffect>();
}
