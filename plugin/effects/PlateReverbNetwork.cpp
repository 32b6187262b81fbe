/*
 * Turns the input into a mono, low-passed and diffused signal that feeds both halves of a tank,
 * where each half also receives the other's last delay scaled by the decay gain. The stereo output
 * is a signed sum of taps spread over both halves. prepare must run before process, because the
 * rings have no storage until then. setParameters only stores values and marks them stale; the
 * next process call that has samples turns them into coefficients.
 */
#include "PlateReverbNetwork.h"
#include "DspMath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr std::array<double, 4> diffuserLengths { 142.0, 107.0, 379.0, 277.0 };
constexpr std::array<float, 4> diffuserCoefficients { 0.75f, 0.75f, 0.625f, 0.625f };
constexpr float modulatedCoefficient = -0.7f;
constexpr float tankAllpassCoefficient = 0.5f;
constexpr float outputScale = 0.6f;
}

void PlateReverbNetwork::Ring::allocate (int nominalLength, int size)
{
    length = nominalLength;
    // ago() wraps an index only once, so no offset read may exceed the ring's size; the maximum
    // here guarantees that for the nominal delay.
    data.assign ((std::size_t) std::max (size, nominalLength + 1), 0.0f);
    position = 0;
}

void PlateReverbNetwork::Ring::clear() noexcept
{
    std::fill (data.begin(), data.end(), 0.0f);
    position = 0;
}

float PlateReverbNetwork::ModulatedAllpass::process (float in, float coefficient) noexcept
{
    // The delay sweeps between centre - excursion and centre + excursion, for example 660 to 684
    // samples for 672 and 12 at the reference rate.
    const float d = (float) std::sin (DspMath::twoPi * phase) * excursion + centre;
    phase += increment;
    if (phase >= 1.0)
        phase -= 1.0;

    const int whole = (int) std::floor (d);
    // Linear interpolation between neighbouring samples keeps the sweep smooth: d = 660.25 takes
    // three quarters of ago (660) and one quarter of ago (661).
    const float frac = d - (float) whole;
    const float a = ring.ago (whole);
    const float delayed = a + (ring.ago (whole + 1) - a) * frac;

    const float v = in + coefficient * delayed;
    ring.write (v);
    return delayed - coefficient * v;
}

PlateReverbNetwork::PlateReverbNetwork() = default;

int PlateReverbNetwork::scaledLength (double referenceLength) const noexcept
{
    const auto n = (int) std::llround (referenceLength * sampleRate / referenceRate);
    // The result is never 0, since ago (0) would read the slot about to be overwritten, which
    // holds the oldest sample. At 44100 Hz a length of 142 becomes 210.
    return n < 2 ? 1 : n;
}

void PlateReverbNetwork::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    for (std::size_t k = 0; k < inputDiffusers.size(); ++k)
    {
        const int length = scaledLength (diffuserLengths[k]);
        inputDiffusers[k].allocate (length, length + 4);
    }

    auto prepareModulated = [this] (ModulatedAllpass& allpass, double centre, double excursion, double rateHz)
    {
        allpass.centre = (float) scaledLength (centre);
        allpass.excursion = (float) (excursion * sampleRate / referenceRate);
        allpass.increment = rateHz / sampleRate;
        allpass.phase = 0.0;
        // The spare samples cover the extra one read by the interpolation at the top of the sweep:
        // 672 + 12 reads as far back as 685, in a ring of 692.
        const int size = (int) (allpass.excursion + allpass.centre) + 8;
        allpass.ring.allocate ((int) allpass.centre, size);
    };

    auto prepareRing = [this] (Ring& ring, double referenceLength)
    {
        const int length = scaledLength (referenceLength);
        ring.allocate (length, length + 4);
    };

    prepareModulated (leftModulatedAllpass, 672.0, 12.0, 0.8);
    prepareRing (leftDelay1, 4453.0);
    prepareRing (leftAllpass2, 1800.0);
    prepareRing (leftDelay2, 3720.0);
    prepareModulated (rightModulatedAllpass, 908.0, 9.0, 0.63);
    prepareRing (rightDelay1, 4217.0);
    prepareRing (rightAllpass2, 2656.0);
    prepareRing (rightDelay2, 3163.0);

    // The order must match the members of Taps, first the seven for the left output, then the
    // seven for the right. Each tap must also stay within the ring it reads, such as 3627 in the
    // left first delay of 4453.
    taps = { tap (266), tap (2974), tap (1913), tap (1996), tap (1990), tap (187), tap (1066),
             tap (353), tap (3627), tap (1228), tap (2673), tap (2111), tap (335), tap (121) };

    // Called directly because a new sample rate changes the coefficients even when no parameter
    // has changed.
    updateCoefficients();
    clear();
}

int PlateReverbNetwork::getDelayLength (int index) const noexcept
{
    switch (index)
    {
        case leftModulated:   return leftModulatedAllpass.ring.length;
        case leftFirstDelay:  return leftDelay1.length;
        case leftAllpass:     return leftAllpass2.length;
        case leftLastDelay:   return leftDelay2.length;
        case rightModulated:  return rightModulatedAllpass.ring.length;
        case rightFirstDelay: return rightDelay1.length;
        case rightAllpass:    return rightAllpass2.length;
        case rightLastDelay:  return rightDelay2.length;
        default:              return 0;
    }
}

void PlateReverbNetwork::setParameters (float newDecay, float newDamping, float newCutHz) noexcept
{
    newDecay = juce::jlimit (0.0f, 1.0f, newDecay);
    newDamping = juce::jlimit (0.0f, 1.0f, newDamping);
    newCutHz = juce::jlimit (1500.0f, 20000.0f, newCutHz);

    // Compared after clamping, so moving the cut from 25000 to 30000 Hz, both held at 20000,
    // causes no recalculation.
    if (newDecay != decay || newDamping != damping || newCutHz != cut)
    {
        decay = newDecay;
        damping = newDamping;
        cut = newCutHz;
        stale = true;
    }
}

void PlateReverbNetwork::updateCoefficients() noexcept
{
    stale = false;
    // Maps decay 0..1 to a gain of 0.3..0.98, for example 0.5 to 0.64. It stays below 1 so that
    // the tail dies away, and it is applied twice in each half.
    decayGain = decay * 0.68f + 0.3f;

    // Keeps the corner below half the sample rate: at 44100 Hz the limit is 19845 Hz.
    const double bandwidthHz = std::min ((double) cut, 0.45 * sampleRate);
    bandwidthCoefficient = DspMath::onePole (bandwidthHz, sampleRate);

    double dampingHz = 16000.0 * std::pow (0.09375, (double) damping); // 16 kHz down to 1.5 kHz
    // Damping never opens wider than the input bandwidth. A damping of 0.5 gives about 4900 Hz,
    // lowered further if the cut is below that.
    dampingHz = dampingHz < 1500.0 ? 1500.0 : std::min (dampingHz, bandwidthHz);
    dampingCoefficient = DspMath::onePole (dampingHz, sampleRate);
}

void PlateReverbNetwork::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;

    if (stale)
        updateCoefficients();

    const bool stereo = numChannels > 1;
    const float G = decayGain;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = stereo ? (channels[0][i] + channels[1][i]) * 0.5f : channels[0][i];

        // Both feedback samples are read before either half writes. Reading the left one after its
        // delay was written would make it a sample newer than the right one and upset the
        // symmetry.
        const float rL = leftDelay2.ago (leftDelay2.length);
        const float rR = rightDelay2.ago (rightDelay2.length);

        bandwidthState += (x - bandwidthState) * bandwidthCoefficient;
        float diffused = bandwidthState;
        for (std::size_t k = 0; k < inputDiffusers.size(); ++k)
            diffused = inputDiffusers[k].allpass (diffused, diffuserCoefficients[k]);

        {
            leftDelay1.write (leftModulatedAllpass.process (diffused + G * rR, modulatedCoefficient));
            const float out = leftDelay1.ago (leftDelay1.length);
            leftDampingState += (out - leftDampingState) * dampingCoefficient;
            float v = leftAllpass2.allpass (G * leftDampingState, tankAllpassCoefficient);
            // Written as a negated test so that NaN, which fails every comparison, also becomes 0
            // here and does not cross into the other half. It also cuts off tails before they
            // shrink into slow denormal values.
            if (! (std::abs (v) > 1.0e-8f))
                v = 0.0f;
            leftDelay2.write (v);
        }
        {
            rightDelay1.write (rightModulatedAllpass.process (diffused + G * rL, modulatedCoefficient));
            const float out = rightDelay1.ago (rightDelay1.length);
            rightDampingState += (out - rightDampingState) * dampingCoefficient;
            float v = rightAllpass2.allpass (G * rightDampingState, tankAllpassCoefficient);
            if (! (std::abs (v) > 1.0e-8f))
                v = 0.0f;
            rightDelay2.write (v);
        }

        // The taps are read after both halves have written, so ago (1) is the sample just stored.
        // Each output adds taps mainly from the opposite half and subtracts those from its own,
        // which makes the two sides differ.
        const float left = outputScale * (rightDelay1.ago (taps.r1a) + rightDelay1.ago (taps.r1b) - rightAllpass2.ago (taps.rAp)
                                          + rightDelay2.ago (taps.r2) - leftDelay1.ago (taps.l1) - leftAllpass2.ago (taps.lAp)
                                          - leftDelay2.ago (taps.l2));
        const float right = outputScale * (leftDelay1.ago (taps.l1a) + leftDelay1.ago (taps.l1b) - leftAllpass2.ago (taps.lAp2)
                                           + leftDelay2.ago (taps.l2b) - rightDelay1.ago (taps.r1) - rightAllpass2.ago (taps.rAp2)
                                           - rightDelay2.ago (taps.r2b));

        const float mid = (left + right) * 0.5f;
        if (stereo)
        {
            // Width scales only the difference: 0 puts mid on both channels, 1 gives back left and
            // right unchanged.
            const float side = (left - right) * 0.5f * width;
            channels[0][i] = mid + side;
            channels[1][i] = mid - side;
        }
        else
        {
            channels[0][i] = mid;
        }
    }

    DspMath::flushToZero (bandwidthState);
    DspMath::flushToZero (leftDampingState);
    DspMath::flushToZero (rightDampingState);
}

void PlateReverbNetwork::clear() noexcept
{
    for (auto& ring : inputDiffusers)
        ring.clear();
    // The modulation phases are left running; only prepare sets them back to 0.
    for (auto* ring : { &leftModulatedAllpass.ring, &leftDelay1, &leftAllpass2, &leftDelay2,
                        &rightModulatedAllpass.ring, &rightDelay1, &rightAllpass2, &rightDelay2 })
        ring->clear();

    bandwidthState = leftDampingState = rightDampingState = 0.0f;
}
