#pragma once

#include "GlidingCutFilter.h"
#include "PlateReverbNetwork.h"
#include "RackEffect.h"
#include "ShimmerReverbNetwork.h"
#include "SpringReverbNetwork.h"

// Effect type 4: a space with four characters, hall (the framework's reverb), spring, plate and
// shimmer, behind a gliding input low cut and high cut. All four are kept prepared; a change of
// character while the reverb is heard crossfades old and new with equal power over 80 ms and then
// silences the old one, a change while it is silent is immediate.
class ReverbEffect : public RackEffect
{
public:
    enum Character
    {
        hall = 0,
        spring = 1,
        plate = 2,
        shimmer = 3
    };

    // The character a stored type selects: 1, 2 and 3 their own, anything else the hall.
    static int characterFor (int reverbType) noexcept;

    ReverbEffect();

    Ducking getDucking() const noexcept override { return Ducking::asReverb; }

    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void settleSmoothers() noexcept override;
    void process (const RackBlock& block) noexcept override;
    void processWhileIdle (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    // Runs one character in place over one or two channels.
    void processReverbMode (int character, float* const* channels, int numChannels, int numSamples) noexcept;

    int getCurrentCharacter() const noexcept { return currentCharacter; }
    int getPreviousCharacter() const noexcept { return previousCharacter; }
    bool isCrossfading() const noexcept { return crossfade.isSmoothing(); }
    const GlidingCutFilter& getLowCut() const noexcept { return lowCut; }
    const GlidingCutFilter& getHighCut() const noexcept { return highCut; }
    const SpringReverbNetwork& getSpringNetwork() const noexcept { return springNetwork; }
    const PlateReverbNetwork& getPlateNetwork() const noexcept { return plateNetwork; }
    const ShimmerReverbNetwork& getShimmerNetwork() const noexcept { return shimmerNetwork; }

private:
    void clearCharacter (int character) noexcept;
    void switchCharacter (int character) noexcept;
    bool isAudible() const noexcept { return mix.isSmoothing() || mix.getCurrentValue() > 0.0f; }

    GlidingCutFilter lowCut { GlidingCutFilter::Kind::lowCut };
    GlidingCutFilter highCut { GlidingCutFilter::Kind::highCut };
    juce::Reverb hallUnit;
    SpringReverbNetwork springNetwork;
    PlateReverbNetwork plateNetwork;
    ShimmerReverbNetwork shimmerNetwork;

    // Follows the rack's mix ramp of this type step for step (same target, same steps, advanced
    // by every block the rack walks past this slot), so that a switch knows whether it is heard.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mix;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> crossfade;
    int currentCharacter = hall, previousCharacter = hall;
    bool crossfadeFinished = false;
    bool adoptCharacter = true; // after prepare: take the stored type without a switch
    int maximumBlockSize = 0;
    int crossfadeSteps = 0;
};
