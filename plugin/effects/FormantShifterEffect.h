/*
 * Adapts one FormantShifter, owned by value, to the rack's effect interface, and exposes it
 * read-only so that its analysis figures can be read from outside.
 */
#pragma once

#include "FormantShifter.h"
#include "RackEffect.h"

// Effect type 16: the formant shifter at FormantSemitones.
class FormantShifterEffect : public RackEffect
{
public:
    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void settleSmoothers() noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    const FormantShifter& getShifter() const noexcept { return shifter; }

private:
    FormantShifter shifter;
};
