#pragma once

#include "RackEffect.h"

#include <array>
#include <vector>

// Effect type 5: an eight-band equaliser of biquads. The end bands switch between a cut (12 or
// 24 dB per octave), a shelf and a bell, the six inner bands are bells. Neutral bands are left out
// of the chain, and a band's coefficients are rebuilt only when its settings change, so the default
// EQ costs nothing and passes the signal bit for bit.
class EqEffect : public RackEffect
{
public:
    static constexpr int numBands = Model::EffectsRack::numEqBands;
    static constexpr int numStages = numBands + 2; // stage 8: band 0's second section, stage 9: band 7's

    enum BandType
    {
        cut = 0,
        shelf = 1,
        bell = 2
    };

    EqEffect();

    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    // The stages run for the next block, in chain order.
    int getChainLength() const noexcept { return chainLength; }
    int getChainStage (int position) const noexcept { return chain[(std::size_t) position]; }
    bool isBandSkipped (int band) const noexcept { return bands[(std::size_t) band].skipped; }
    const juce::dsp::IIR::Coefficients<float>& getStageCoefficients (int stage) const noexcept { return *stages[(std::size_t) stage].coefficients; }

private:
    struct Stage
    {
        juce::dsp::IIR::Coefficients<float>::Ptr coefficients; // b0, b1, b2, a1, a2, normalised
        std::vector<float> s1, s2;                               // per channel

        void clear() noexcept
        {
            std::fill (s1.begin(), s1.end(), 0.0f);
            std::fill (s2.begin(), s2.end(), 0.0f);
        }
    };

    struct BandCache
    {
        float frequency = -1.0f, gainDb = 0.0f, q = 0.0f;
        int type = -1, slope = -1;
        bool skipped = true;
        bool secondSectionOn = false;
    };

    void rebuildBand (int band, float frequency, float gainDb, float q, int type, int slope) noexcept;
    void buildChain() noexcept;

    std::array<Stage, numStages> stages;
    std::array<BandCache, numBands> bands;
    std::array<int, numStages> chain {};
    int chainLength = 0;
    double sampleRate = 44100.0;
};
