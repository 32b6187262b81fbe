#include "FormantShifterEffect.h"

#include "RackEffectFactory.h"

void FormantShifterEffect::prepare (const RackEffectSpec& spec, RackWorkspace& workspace)
{
    shifter.prepare (spec.sampleRate, spec.maximumBlockSize, spec.numChannels);
    workspace.reserve (spec.numChannels, spec.maximumBlockSize); // the dry copy for its own fade
}

void FormantShifterEffect::updateParameters (const RackParameters& parameters) noexcept
{
    shifter.setSemitones (parameters.settings.FormantSemitones);
}

void FormantShifterEffect::settleSmoothers() noexcept
{
    shifter.settleSmoothers();
}

void FormantShifterEffect::process (const RackBlock& block) noexcept
{
    // Non-finite input is kept out of the analysis and out of the synthesis state inside the
    // shifter, sample by sample.
    shifter.process (block.channels, block.numChannels, block.numSamples, block.workspace->getChannels());
}

void FormantShifterEffect::clearState() noexcept
{
    shifter.reset();
    shifter.settleSmoothers();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<FormantShifterEffect>()
{
    return std::make_unique<FormantShifterEffect>();
}
