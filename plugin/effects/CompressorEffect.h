#pragma once

#include "CompressorActivityMeter.h"
#include "RackEffect.h"

// Effect type 6: a feed-forward peak compressor per channel (no linking) with make-up gain. It
// folds every block into the track's activity meter when one is attached, also while idle (then
// showing no reduction), so the panel's graph keeps moving.
class CompressorEffect : public RackEffect
{
public:
    DryCopy getDryCopy() const noexcept override { return DryCopy::always; }

    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void settleSmoothers() noexcept override;
    void process (const RackBlock& block) noexcept override;
    void processWhileIdle (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    // The engine attaches its per-track meter (or nullptr) on the rack's thread, never during
    // process.
    void setActivityMeter (CompressorActivityMeter* meterToUse) noexcept { meter = meterToUse; }
    CompressorActivityMeter* getActivityMeter() const noexcept { return meter; }

    float getMakeupGain() const noexcept { return makeup.getCurrentValue(); }

private:
    juce::dsp::Compressor<float> compressor;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> makeup;
    CompressorActivityMeter* meter = nullptr;
    float threshold = 0.0f, ratio = 0.0f, attack = 0.0f, release = 0.0f; // last values handed over
    int numChannels = 1;
};
