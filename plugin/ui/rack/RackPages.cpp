#include "RackPages.h"

namespace
{
    using Rack = Model::EffectsRack;

    constexpr int hall = 0, spring = 1, plate = 2, shimmer = 3;
    constexpr int switchRowY = 52, knobRowSwitchY = 111, switchHeight = 22;
}

const std::vector<RackPages::Knob>& RackPages::knobs()
{
    static const std::vector<Knob> table {
        { Model::effectFilter,     "FilterCutoffHz",      "rackFilterCutoffKnob",        0 },
        { Model::effectFilter,     "FilterResonance",     "rackFilterResonanceKnob",     1 },
        { Model::effectDistortion, "DistortionDrive",     "rackDistortionDriveKnob",     0 },
        { Model::effectDistortion, "DistortionMix",       "rackDistortionMixKnob",       1 },
        { Model::effectChorus,     "ChorusRate",          "rackChorusRateKnob",          0 },
        { Model::effectChorus,     "ChorusDepth",         "rackChorusDepthKnob",         1 },
        { Model::effectChorus,     "ChorusMix",           "rackChorusMixKnob",           2 },
        { Model::effectDelay,      "DelayTimeMs",         "rackDelayTimeKnob",           0 },
        { Model::effectDelay,      "DelayFeedback",       "rackDelayFeedbackKnob",       1 },
        { Model::effectDelay,      "DelayMix",            "rackDelayMixKnob",            2 },
        { Model::effectReverb,     "ReverbSize",          "rackReverbSizeKnob",          0, hall },
        { Model::effectReverb,     "ReverbDamping",       "rackReverbDampingKnob",       1, hall },
        { Model::effectReverb,     "ReverbWidth",         "rackReverbWidthKnob",         2, hall },
        { Model::effectReverb,     "ReverbMix",           "rackReverbMixKnob",           afterOwnKnobs },
        { Model::effectReverb,     "ReverbSpringBass",    "rackReverbSpringBassKnob",    0, spring },
        { Model::effectReverb,     "ReverbSpringTreble",  "rackReverbSpringTrebleKnob",  1, spring },
        { Model::effectReverb,     "ReverbSpringCount",   "rackReverbSpringCountKnob",   2, spring },
        { Model::effectReverb,     "ReverbPlateDecay",    "rackReverbPlateDecayKnob",    0, plate },
        { Model::effectReverb,     "ReverbPlateDamp",     "rackReverbPlateDampKnob",     1, plate },
        { Model::effectReverb,     "ReverbPlateWidth",    "rackReverbPlateWidthKnob",    2, plate },
        { Model::effectReverb,     "ReverbShimmerShift",  "rackReverbShimmerShiftKnob",  0, shimmer },
        { Model::effectReverb,     "ReverbShimmerAmount", "rackReverbShimmerAmountKnob", 1, shimmer },
        { Model::effectReverb,     "ReverbShimmerDecay",  "rackReverbShimmerDecayKnob",  2, shimmer },
        { Model::effectReverb,     "ReverbShimmerDamp",   "rackReverbShimmerDampKnob",   3, shimmer },
    };

    return table;
}

const std::vector<RackPages::Switch>& RackPages::switches()
{
    static const std::vector<Switch> table {
        { Model::effectFilter, "LP", "rackFilterLowPassButton", 1,
          "Low pass: keep the lows, roll off above the cutoff", "Filter Mode", &Rack::FilterMode, 0,
          { true, 34, switchRowY, 52, switchHeight } },
        { Model::effectFilter, "HP", "rackFilterHighPassButton", 2,
          "High pass: keep the highs, roll off below the cutoff", "Filter Mode", &Rack::FilterMode, 1,
          { true, 86, switchRowY, 52, switchHeight } },
        { Model::effectFilter, "BP", "rackFilterBandPassButton", 3,
          "Band pass: keep the band around the cutoff, roll off both sides", "Filter Mode", &Rack::FilterMode, 2,
          { true, 138, switchRowY, 52, switchHeight } },
        { Model::effectDistortion, "Soft", "rackDistortionSoftButton", 0,
          "Soft saturation: warm tanh drive", "Distortion Type", &Rack::DistortionType, 0,
          { false, 216, knobRowSwitchY, 60, switchHeight } },
        { Model::effectDistortion, "Hard", "rackDistortionHardButton", 0,
          "Hard clip: aggressive flat top drive", "Distortion Type", &Rack::DistortionType, 1,
          { false, 284, knobRowSwitchY, 60, switchHeight } },
        { Model::effectReverb, "Classic Hall", "rackReverbHallButton", 1,
          "Classic Hall: the original Freeverb style room algorithm", "Reverb Type", &Rack::ReverbType, hall,
          { true, 34, switchRowY, 84, switchHeight } },
        { Model::effectReverb, "Spring", "rackReverbSpringTypeButton", 2,
          "Spring: dispersive boingy spring tank with one to three springs", "Reverb Type", &Rack::ReverbType, spring,
          { true, 118, switchRowY, 62, switchHeight } },
        { Model::effectReverb, "Plate", "rackReverbPlateTypeButton", 2,
          "Plate: dense smooth plate, great on vocals and percussion", "Reverb Type", &Rack::ReverbType, plate,
          { true, 180, switchRowY, 62, switchHeight } },
        { Model::effectReverb, "Shimmer", "rackReverbShimmerTypeButton", 3,
          "Shimmer: the tail feeds back through a pitch shifter, so it climbs in intervals as it decays", "Reverb Type",
          &Rack::ReverbType, shimmer, { true, 242, switchRowY, 72, switchHeight } },
    };

    return table;
}

bool RackPages::knobApplies (const Knob& knob, const Model::EffectsRack& rack) noexcept
{
    return knob.onlyForReverbType < 0 || knob.onlyForReverbType == rack.ReverbType;
}

int RackPages::columnFor (const Knob& knob, const Model::EffectsRack& rack) noexcept
{
    if (knob.column != afterOwnKnobs)
        return knob.column;

    int shown = 0;

    for (const auto& other : knobs())
        if (other.effect == knob.effect && other.column != afterOwnKnobs && knobApplies (other, rack))
            ++shown;

    return shown;
}
