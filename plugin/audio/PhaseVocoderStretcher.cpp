#include "audio/PhaseVocoderStretcher.h"

#include "audio/PrimedStretchState.h"
#include "audio/WrittenPages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace
{
using Complex = std::complex<float>;

constexpr float silenceEnergy = 1e-15f;
constexpr double twoPi = 6.283185307179586476925286766559;
constexpr uint32_t generatorModulus = 2147483647u;

// Hand-written complex products: std::complex's operator* checks for NaN on every product.
inline Complex mul (Complex a, Complex b) noexcept
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}

// a x conj (b)
inline Complex mulConj (Complex a, Complex b) noexcept
{
    return { a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag() };
}

inline float norm2 (Complex a) noexcept
{
    return a.real() * a.real() + a.imag() * a.imag();
}

inline Complex add (Complex a, Complex b) noexcept
{
    return { a.real() + b.real(), a.imag() + b.imag() };
}

// The generator's factor for `steps` draws at once: 48271^steps mod 2^31 - 1.
uint32_t generatorPower (int steps) noexcept
{
    uint64_t result = 1, base = 48271u;
    for (auto e = (uint32_t) std::max (0, steps); e > 0; e >>= 1)
    {
        if ((e & 1u) != 0)
            result = result * base % generatorModulus;
        base = base * base % generatorModulus;
    }
    return (uint32_t) result;
}

// Replaces NaNs and infinities in data[0 .. count) with 0.
inline void zeroNonFinite (float* data, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (! std::isfinite (data[i]))
            data[i] = 0.0f;
}

// Position of a fractional band for interpolation; values outside 0 .. bands - 1 read as 0.
struct BandPosition
{
    int lo;
    float fraction;
    bool inside;
};

inline BandPosition locate (float x, int bands) noexcept
{
    const float floorX = std::floor (x);
    if (! (floorX >= -1.0f && floorX < (float) bands))
        return { 0, 0.0f, false };
    return { (int) floorX, x - floorX, true };
}

// Linear interpolation of one field at a fractional band; 0 outside the bands.
inline float interpolate (const float* field, int bands, BandPosition p) noexcept
{
    if (! p.inside)
        return 0.0f;
    const float a = p.lo >= 0 ? field[p.lo] : 0.0f;
    const float b = p.lo + 1 < bands ? field[p.lo + 1] : 0.0f;
    return a + (b - a) * p.fraction;
}

inline Complex interpolate (const float* re, const float* im, int bands, BandPosition p) noexcept
{
    return { interpolate (re, bands, p), interpolate (im, bands, p) };
}

// Output energy shaped onto a phase; falls back to the prediction's own phase when the phase
// estimate vanished.
inline Complex shaped (float energy, Complex input, Complex phase) noexcept
{
    float n = norm2 (phase);
    if (n <= silenceEnergy)
    {
        phase = input;
        n = norm2 (input) + silenceEnergy;
    }
    const float scale = std::sqrt (energy / n);
    return { phase.real() * scale, phase.imag() * scale };
}

// Keeps what a band is expected to hold (its energy and input), and carries its output's phase
// forward by the input's phase change over the interval: output x input x conj (previous), over
// the larger of the two energies. In plain floats, which the compiler vectorises where it does not
// vectorise complex values.
inline void carryForward (float energy, float re, float im, float previousRe, float previousIm,
                          float* __restrict predictedEnergy, float* __restrict predictedRe, float* __restrict predictedIm,
                          float* __restrict outputRe, float* __restrict outputIm) noexcept
{
    const float previousEnergy = *predictedEnergy;
    *predictedEnergy = energy;
    *predictedRe = re;
    *predictedIm = im;

    const float twistRe = re * previousRe + im * previousIm;
    const float twistIm = im * previousRe - re * previousIm;
    const float divisor = std::max (previousEnergy, energy) + silenceEnergy;
    const float outRe = *outputRe, outIm = *outputIm;
    *outputRe = (outRe * twistRe - outIm * twistIm) / divisor;
    *outputIm = (outRe * twistIm + outIm * twistRe) / divisor;
}

// carryForward for bands 0 .. count - 1, each from the records given for it. Kept out of line:
// its pointers' restrict qualifiers, which let the loop vectorise, do not survive inlining.
__attribute__ ((noinline)) void carryForwardInPlace (int count, const float* __restrict energy, const float* __restrict re,
                                                     const float* __restrict im, const float* __restrict previousRe,
                                                     const float* __restrict previousIm, float* __restrict predictedEnergy,
                                                     float* __restrict predictedRe, float* __restrict predictedIm,
                                                     float* __restrict outputRe, float* __restrict outputIm) noexcept
{
    for (int b = 0; b < count; ++b)
        carryForward (energy[b], re[b], im[b], previousRe[b], previousIm[b], predictedEnergy + b, predictedRe + b,
                      predictedIm + b, outputRe + b, outputIm + b);
}

using Band = StretchBandFields;
using Predicted = StretchPredictionFields;

// The input and the previous input each lie in two neighbouring fields, so one copy of the pair
// keeps the input as the previous one.
static_assert (Band::inputIm == Band::inputRe + 1 && Band::prevIm == Band::prevRe + 1);

// One step of a one-pole smoother: the running value e moved towards x by a.
inline float followPole (float e, float x, float a) noexcept
{
    return e + (x - e) * a;
}

// Float to a band index in 0 .. bands, NaN as 0.
inline int clampToBands (float value, int bands) noexcept
{
    if (! (value > 0.0f))
        return 0;
    if (value >= (float) bands)
        return bands;
    return (int) value;
}

// Input offsets move down by every call's input; a stretcher fed input but asked for no output
// for hours must not overflow. Far below any window, the value only has to stay "far".
inline int lowerOffset (int offset, int samples) noexcept
{
    return (int) std::max<int64_t> ((int64_t) offset - samples, -(int64_t (1) << 30));
}

// ceil (a x x / b) in 64 bits, limited to x.
inline int fractionOf (int64_t a, int64_t b, int x) noexcept
{
    if (x <= 0)
        return 0;
    return (int) std::min<int64_t> ((a * x + b - 1) / b, x);
}

// Copies count floats (or records) at storage positions start .. start + count - 1 of a ring of
// the given power-of-two length, wrapping at its end.
template <typename T>
void copyWrapped (const T* source, T* target, int length, int64_t start, int count) noexcept
{
    count = std::min (count, length);
    int position = (int) (start & (int64_t) (length - 1));
    while (count > 0)
    {
        const int piece = std::min (count, length - position);
        std::memmove (target + position, source + position, sizeof (T) * (size_t) piece);
        count -= piece;
        position = 0;
    }
}

// Copies source[loaded .. upTo) into the same places of target; loaded becomes upTo.
template <typename T>
void copyFrontOf (const std::vector<T>& source, std::vector<T>& target, int& loaded, int upTo) noexcept
{
    if (loaded >= upTo)
        return;
    std::copy (source.begin() + loaded, source.begin() + upTo, target.begin() + loaded);
    loaded = upTo;
}
// Where a band b's identity-map terms read below it: at b - tf and b - wide x tf, rounded to float
// as the band map's positions are: below b by a whole distance (nearLo, wideLo), at a fraction of
// a band that follows that rounding.
struct IdentityReach
{
    int wide;
    float tf, wideDistance;
    int nearLo, wideLo;

    static IdentityReach of (int wide, float tf) noexcept
    {
        const float wideDistance = (float) wide * tf;
        return { wide, tf, wideDistance, (int) std::floor (-tf), (int) std::floor (-wideDistance) };
    }
};

// The identity map's rows of one channel, element `at` at band `first`: the input, the prediction
// and the output, real and imaginary parts each.
struct IdentityRow
{
    enum : int { inRe, inIm, pRe, pIm, outRe, outIm };
};

// lower = p x conj (near), lowerWide = p x conj (far), for bands first .. first + count - 1 into
// four rows of count (their real and imaginary parts), near and far the inputs interpolated below
// the band.
void lowerIdentityTerms (const float* const* rows, int at, int first, int count, IdentityReach reach,
                         float* terms) noexcept
{
    const float* nearRe = rows[IdentityRow::inRe] + at + reach.nearLo;
    const float* nearIm = rows[IdentityRow::inIm] + at + reach.nearLo;
    const float* farRe = rows[IdentityRow::inRe] + at + reach.wideLo;
    const float* farIm = rows[IdentityRow::inIm] + at + reach.wideLo;
    const float* p0r = rows[IdentityRow::pRe] + at;
    const float* p0i = rows[IdentityRow::pIm] + at;
    float* __restrict lowerRe = terms;
    float* __restrict lowerIm = terms + count;
    float* __restrict lowerWideRe = terms + 2 * count;
    float* __restrict lowerWideIm = terms + 3 * count;

    // The rows read and the terms written never overlap.
#pragma GCC ivdep
    for (int k = 0; k < count; ++k)
    {
        const int b = first + k;
        const float nearFraction = ((float) b - reach.tf) - (float) (b + reach.nearLo);
        const float wideFraction = ((float) b - reach.wideDistance) - (float) (b + reach.wideLo);
        const float nr = nearRe[k] + (nearRe[k + 1] - nearRe[k]) * nearFraction;
        const float ni = nearIm[k] + (nearIm[k + 1] - nearIm[k]) * nearFraction;
        const float wr = farRe[k] + (farRe[k + 1] - farRe[k]) * wideFraction;
        const float wi = farIm[k] + (farIm[k + 1] - farIm[k]) * wideFraction;

        lowerRe[k] = p0r[k] * nr + p0i[k] * ni;
        lowerIm[k] = p0i[k] * nr - p0r[k] * ni;
        lowerWideRe[k] = p0r[k] * wr + p0i[k] * wi;
        lowerWideIm[k] = p0i[k] * wr - p0r[k] * wi;
    }
}

// upper = output (b + 1) x near (b + 1) x conj (p (b + 1)), and the wide one alike at b + wide, for
// the same bands into the next four rows of count: the neighbours' own lower reads.
void upperIdentityTerms (const float* const* rows, int at, int first, int count, IdentityReach reach,
                         float* terms) noexcept
{
    const int wide = reach.wide;
    const float* upRe = rows[IdentityRow::inRe] + at + reach.nearLo + 1;
    const float* upIm = rows[IdentityRow::inIm] + at + reach.nearLo + 1;
    const float* upFarRe = rows[IdentityRow::inRe] + at + reach.wideLo + wide;
    const float* upFarIm = rows[IdentityRow::inIm] + at + reach.wideLo + wide;
    const float* p1r = rows[IdentityRow::pRe] + at + 1;
    const float* p1i = rows[IdentityRow::pIm] + at + 1;
    const float* pwr = rows[IdentityRow::pRe] + at + wide;
    const float* pwi = rows[IdentityRow::pIm] + at + wide;
    const float* o1r = rows[IdentityRow::outRe] + at + 1;
    const float* o1i = rows[IdentityRow::outIm] + at + 1;
    const float* owr = rows[IdentityRow::outRe] + at + wide;
    const float* owi = rows[IdentityRow::outIm] + at + wide;
    float* __restrict upperRe = terms;
    float* __restrict upperIm = terms + count;
    float* __restrict upperWideRe = terms + 2 * count;
    float* __restrict upperWideIm = terms + 3 * count;

    // The rows read and the terms written never overlap.
#pragma GCC ivdep
    for (int k = 0; k < count; ++k)
    {
        const int b = first + k;
        const float upFraction = ((float) (b + 1) - reach.tf) - (float) (b + 1 + reach.nearLo);
        const float upWideFraction = ((float) (b + wide) - reach.wideDistance) - (float) (b + wide + reach.wideLo);
        const float ur = upRe[k] + (upRe[k + 1] - upRe[k]) * upFraction;
        const float ui = upIm[k] + (upIm[k + 1] - upIm[k]) * upFraction;
        const float vr = upFarRe[k] + (upFarRe[k + 1] - upFarRe[k]) * upWideFraction;
        const float vi = upFarIm[k] + (upFarIm[k + 1] - upFarIm[k]) * upWideFraction;

        const float tr = ur * p1r[k] + ui * p1i[k], ti = ui * p1r[k] - ur * p1i[k];
        upperRe[k] = o1r[k] * tr - o1i[k] * ti;
        upperIm[k] = o1r[k] * ti + o1i[k] * tr;
        const float sr = vr * pwr[k] + vi * pwi[k], si = vi * pwr[k] - vr * pwi[k];
        upperWideRe[k] = owr[k] * sr - owi[k] * si;
        upperWideIm[k] = owr[k] * si + owi[k] * sr;
    }
}
// The records the chain through the bands reads and writes: channel 0's fields, channel c's lying
// c x bands further on.
struct ChainFields
{
    float* outputRe;
    float* outputIm;
    const float* predictedEnergy;
    const float* predictedRe;
    const float* predictedIm;
    int bands;
    int channels;
};

// The other channels of a band keep their input phase difference to its main channel.
inline void followMainChannel (const ChainFields& fields, int band, int main, Complex mainOutput, Complex mainPredicted) noexcept
{
    for (int c = 0; c < fields.channels; ++c)
    {
        if (c == main)
            continue;
        const size_t index = (size_t) c * (size_t) fields.bands + (size_t) band;
        const Complex other (fields.predictedRe[index], fields.predictedIm[index]);
        const Complex output = shaped (fields.predictedEnergy[index], other, mul (mainOutput, mulConj (other, mainPredicted)));
        fields.outputRe[index] = output.real();
        fields.outputIm[index] = output.imag();
    }
}
}

PhaseVocoderStretcher::PhaseVocoderStretcher (int seed)
{
    const auto reduced = (uint32_t) (((int64_t) seed % generatorModulus + generatorModulus) % generatorModulus);
    randomState = reduced == 0 ? 1u : reduced;
    configure (0, 1, 1);
}

PhaseVocoderStretcher::~PhaseVocoderStretcher() = default;

void PhaseVocoderStretcher::configure (int channels, int newBlockSamples, int newIntervalSamples, float bandLimitFraction)
{
    channelCount = reservedChannels = std::max (0, channels);
    blockSamples = std::max (1, newBlockSamples);
    intervalSamples = std::max (1, newIntervalSamples);

    fft.setSize (blockSamples, intervalSamples);
    fftSize = fft.getFftSize();
    bands = fft.getBands();
    // Band b is centred on (b + 1/2) / fftSize of the sample rate.
    workedBands = (int) std::clamp (std::ceil ((double) bandLimitFraction * fftSize - 0.5), 1.0, (double) bands);
    skippedDrawsFactor = generatorPower (2 * (bands - workedBands));
    hop.analysedBands = bands;   // until a hop chooses its own
    sizeChannelStorage();
    timeBuffer.assign ((size_t) fftSize, 0.0f);

    // Peaks are at least one band apart.
    WrittenPages::reserve (peaks, (size_t) (bands + 1) / 2);

    bandEnergy.resize ((size_t) bands);
    smoothedEnergy.resize ((size_t) bands);
    bandMap.resize ((size_t) bands);

    advanceRe.resize ((size_t) bands);
    advanceIm.resize ((size_t) bands);
    for (int b = 0; b < bands; ++b)
    {
        const auto rotation = std::polar (1.0, twoPi * (b + 0.5) * intervalSamples / fftSize);
        advanceRe[(size_t) b] = (float) rotation.real();
        advanceIm[(size_t) b] = (float) rotation.imag();
    }

    synthesisScratch.assign ((size_t) fftSize, 0.0f);

    // The identity map's padded rows reach twice the wide step below a band (the time factor is at
    // most 2 without random phases) and the wide step above it.
    const auto wide = (int) std::lround ((float) fftSize / (float) intervalSamples);
    identityPadBelow = 2 * wide + 2;
    identityPadAbove = wide + 2;
    termScratchPerChannel = identityRowCount * (repredictChunk + identityPadBelow + identityPadAbove) + termRowCount * repredictChunk;
    termScratch.assign ((size_t) reservedChannels * (size_t) termScratchPerChannel, 0.0f);
}

// Everything sized by the channel count. Within the capacity of an earlier, larger configuration
// the vectors keep their storage, so a smaller count allocates nothing.
void PhaseVocoderStretcher::sizeChannelStorage()
{
    const auto records = (size_t) channelCount * (size_t) bands;
    outputRing.resize (channelCount, blockSamples + intervalSamples);
    inputHistory.resize (channelCount, blockSamples + intervalSamples + 1);
    spectrum.assign (records, Complex());
    bandStates.assign (records * Band::count, 0.0f);
    outputsCleared = true;
    recordBands = 0;
    predictions.resize (records * Predicted::count);
    newWindows.assign ((size_t) channelCount * (size_t) fftSize, 0.0f);
    prevWindows.assign ((size_t) channelCount * (size_t) fftSize, 0.0f);
    validUntilIndex = -1;
}

bool PhaseVocoderStretcher::setChannelCount (int channels) noexcept
{
    if (channels < 0 || channels > reservedChannels)
        return false;

    channelCount = channels;
    sizeChannelStorage();
    return true;
}

void PhaseVocoderStretcher::setTransposition (float factor, float tonalityLimitFraction) noexcept
{
    transposeFactor = factor;
    tonalityLimit = tonalityLimitFraction > 0.0f ? tonalityLimitFraction / std::sqrt (factor) : 1.0f;
}

void PhaseVocoderStretcher::resetState() noexcept
{
    outputRing.clearStorage();
    inputHistory.clearStorage();
    std::fill (spectrum.begin(), spectrum.end(), Complex());
    clearBandStates();
    validUntilIndex = -1;
    lastInputOffset = -1;
    silentSamples = 0;
    seekPending = false;
}

void PhaseVocoderStretcher::clearSpectralMemory() noexcept
{
    std::fill (predictions.begin(), predictions.end(), 0.0f);
    std::fill (bandMap.begin(), bandMap.end(), StretchMapPoint());
    std::fill (bandEnergy.begin(), bandEnergy.end(), 0.0f);
    std::fill (smoothedEnergy.begin(), smoothedEnergy.end(), 0.0f);
    std::fill (newWindows.begin(), newWindows.end(), 0.0f);
    std::fill (prevWindows.begin(), prevWindows.end(), 0.0f);
    std::fill (synthesisScratch.begin(), synthesisScratch.end(), 0.0f);
    std::fill (timeBuffer.begin(), timeBuffer.end(), 0.0f);
    peaks.clear();
}

void PhaseVocoderStretcher::clearBandStates() noexcept
{
    std::fill (bandStates.begin(), bandStates.end(), 0.0f);
    outputsCleared = true;
    recordBands = 0;
}

void PhaseVocoderStretcher::clearRecordsFrom (int band) noexcept
{
    for (const auto field : { Band::inputRe, Band::inputIm, Band::prevRe, Band::prevIm, Band::inputEnergy })
        for (int c = 0; c < channelCount && band < recordBands; ++c)
            std::fill (bandField (field, c) + band, bandField (field, c) + recordBands, 0.0f);
    recordBands = band;
}

float* PhaseVocoderStretcher::bandField (int field, int channel) noexcept
{
    return bandStates.data() + ((size_t) field * (size_t) channelCount + (size_t) channel) * (size_t) bands;
}

const float* PhaseVocoderStretcher::bandField (int field, int channel) const noexcept
{
    return bandStates.data() + ((size_t) field * (size_t) channelCount + (size_t) channel) * (size_t) bands;
}

float* PhaseVocoderStretcher::predictionField (int field, int channel) noexcept
{
    return const_cast<float*> (std::as_const (*this).predictionField (field, channel));
}

const float* PhaseVocoderStretcher::predictionField (int field, int channel) const noexcept
{
    return predictions.data() + ((size_t) field * (size_t) channelCount + (size_t) channel) * (size_t) bands;
}

int PhaseVocoderStretcher::hopInputPosition (int outputPosition, int inputSamples, int outputSamples) noexcept
{
    if (outputSamples <= 0 || inputSamples <= 0 || outputPosition <= 0)
        return 0;
    const auto numerator = 2 * (int64_t) outputPosition * inputSamples + outputSamples;
    return (int) (numerator / (2 * (int64_t) outputSamples));
}

//==============================================================================
bool PhaseVocoderStretcher::inputIsFinite (const float* const* inputs, int inputSamples) const noexcept
{
    // NaNs and infinities have every exponent bit set; adding one to the exponent then carries into
    // the sign bit. An integer OR vectorises, so this costs far less than a hop's transforms.
    if (inputSamples <= 0)
        return true;   // the pointers may be null then

    uint32_t carries = 0;
    for (int c = 0; c < channelCount; ++c)
    {
        const float* x = inputs[c];
        for (int i = 0; i < inputSamples; ++i)
        {
            uint32_t bits;
            std::memcpy (&bits, x + i, sizeof (bits));
            carries |= (bits & 0x7f800000u) + 0x00800000u;
        }
    }
    return (carries & 0x80000000u) == 0;
}

bool PhaseVocoderStretcher::gateIsSilent (const float* const* inputs, int inputSamples) noexcept
{
    if (channelCount > 0 && inputSamples > 0)
    {
        // The sum only grows, so it can stop as soon as it reaches the threshold.
        float energy = 0.0f;
        for (int c = 0; c < channelCount && energy < silenceEnergy; ++c)
        {
            const float* x = inputs[c];
            for (int start = 0; start < inputSamples && energy < silenceEnergy; start += 64)
            {
                const int end = std::min (inputSamples, start + 64);
                if (cleanInput)
                {
                    for (int i = start; i < end; ++i)
                        if (std::isfinite (x[i]))
                            energy += x[i] * x[i];
                }
                else
                {
                    for (int i = start; i < end; ++i)
                        energy += x[i] * x[i];
                }
            }
        }

        if (energy >= silenceEnergy)
        {
            silentSamples = 0;
            silenceArmed = true;
            return false;
        }
    }

    if (silentSamples < 2 * blockSamples)
    {
        silentSamples = (int) std::min<int64_t> (INT_MAX, (int64_t) silentSamples + inputSamples);
        return false;
    }

    return true;
}

void PhaseVocoderStretcher::storeInputHistory (const float* const* inputs, int inputSamples) noexcept
{
    if (inputSamples <= 0)
        return;

    const int start = std::max (0, inputSamples - blockSamples - intervalSamples);
    for (int c = 0; c < channelCount; ++c)
    {
        inputHistory.write (c, start, inputs[c] + start, inputSamples - start);
        if (cleanInput)
        {
            for (int i = start; i < inputSamples; ++i)
            {
                float& sample = inputHistory.at (c, i);
                if (! std::isfinite (sample))
                    sample = 0.0f;
            }
        }
    }
    inputHistory.advance (inputSamples);
}

void PhaseVocoderStretcher::copyInputCyclically (const float* const* inputs, int inputSamples,
                                                 float* const* outputs, int from, int to) const noexcept
{
    for (int c = 0; c < channelCount; ++c)
    {
        float* out = outputs[c];
        if (inputSamples <= 0)
        {
            std::fill (out + from, out + to, 0.0f);
            continue;
        }

        int j = from;
        while (j < to)
        {
            const int source = j % inputSamples;
            const int piece = std::min (to - j, inputSamples - source);
            std::memcpy (out + j, inputs[c] + source, sizeof (float) * (size_t) piece);
            if (cleanInput)
                zeroNonFinite (out + j, piece);
            j += piece;
        }
    }
}

//==============================================================================
void PhaseVocoderStretcher::process (const float* const* inputs, int inputSamples,
                                     float* const* outputs, int outputSamples) noexcept
{
    inputSamples = std::max (0, inputSamples);
    outputSamples = std::max (0, outputSamples);
    if (channelCount <= 0)
        return;

    cleanInput = ! inputIsFinite (inputs, inputSamples);

    if (pendingState != nullptr)
        continuePendingStateLoad (1, 1);

    if (gateIsSilent (inputs, inputSamples))
    {
        if (silenceArmed)
        {
            silenceArmed = false;
            clearBandStates();
        }
        copyInputCyclically (inputs, inputSamples, outputs, 0, outputSamples);
        storeInputHistory (inputs, inputSamples);
        return;
    }

    int j = 0;
    while (j < outputSamples)
    {
        if (validUntilIndex < j)
        {
            runWholeHop (validUntilIndex + 1, inputs, inputSamples, outputSamples);
            validUntilIndex += intervalSamples;
            continue;
        }

        const int end = std::min (outputSamples, validUntilIndex + 1);
        for (int c = 0; c < channelCount; ++c)
            outputRing.read (c, j, end - j, outputs[c] + j);
        j = end;
    }

    advancePastCall (inputs, inputSamples, outputSamples);
}

void PhaseVocoderStretcher::advancePastCall (const float* const* inputs, int inputSamples, int outputSamples) noexcept
{
    storeInputHistory (inputs, inputSamples);
    outputRing.advance (outputSamples);
    validUntilIndex -= outputSamples;
    lastInputOffset = lowerOffset (lastInputOffset, inputSamples);
}

void PhaseVocoderStretcher::runWholeHop (int t, const float* const* inputs, int inputSamples, int outputSamples) noexcept
{
    const int inputOffset = hopInputPosition (t, inputSamples, outputSamples) - blockSamples;
    const int interval = (int) std::clamp<int64_t> ((int64_t) inputOffset - lastInputOffset, INT_MIN, INT_MAX);
    lastInputOffset = inputOffset;

    chooseAnalyses (interval);

    float* window = timeBuffer.data();
    if (hop.analyseNew)
    {
        for (int c = 0; c < channelCount; ++c)
        {
            assembleWindow (c, inputOffset, inputs, window);
            analyseInto (c, window, false);
        }
    }
    if (hop.analysePrev)
    {
        for (int c = 0; c < channelCount; ++c)
        {
            assembleWindow (c, inputOffset - intervalSamples, inputs, window);
            analyseInto (c, window, true);
        }
    }

    hop.timeFactor = seekPending ? seekTimeFactor : (float) intervalSamples / (float) std::max (1, interval);

    prepareHop();
    if (transposeFactor != 1.0f)
    {
        measureEnergies();
        buildBandMap (transposeFactor, tonalityLimit);
    }
    else
    {
        useIdentityMap();
    }
    for (int c = 0; c < channelCount; ++c)
        predictChannel (c);
    repredictBands (0, workedBands);
    if (hopRandomMode)
        skipUnworkedDraws();
    if (hop.analyseNew)
        keepInputAsPrevious();

    seekPending = false;

    for (int c = 0; c < channelCount; ++c)
    {
        synthesiseChannel (c, window);
        outputRing.clear (c, t + blockSamples, intervalSamples);
        outputRing.add (c, t, window, blockSamples);
    }
}

//==============================================================================
void PhaseVocoderStretcher::assembleWindow (int channel, int inputOffset, const float* const* inputs,
                                            float* window) const noexcept
{
    const int fromHistory = std::clamp (-inputOffset, 0, blockSamples);
    if (fromHistory > 0)
        inputHistory.read (channel, inputOffset, fromHistory, window);
    if (fromHistory < blockSamples)
    {
        std::memcpy (window + fromHistory, inputs[channel] + (inputOffset + fromHistory),
                     sizeof (float) * (size_t) (blockSamples - fromHistory));
        if (cleanInput)
            zeroNonFinite (window + fromHistory, blockSamples - fromHistory);
    }
}

void PhaseVocoderStretcher::analyseInto (int channel, const float* window, bool intoPrevious) noexcept
{
    Complex* bins = spectrum.data() + (size_t) channel * (size_t) bands;
    const int analysed = hop.analysedBands;
    fft.analyse (window, bins, analysed);

    const auto* __restrict parts = reinterpret_cast<const float*> (bins);
    float* __restrict re = bandField (intoPrevious ? Band::prevRe : Band::inputRe, channel);
    float* __restrict im = bandField (intoPrevious ? Band::prevIm : Band::inputIm, channel);
    for (int b = 0; b < analysed; ++b)
    {
        re[b] = parts[2 * b];
        im[b] = parts[2 * b + 1];
    }
}

void PhaseVocoderStretcher::chooseAnalyses (int interval) noexcept
{
    // The previous input only turns the outputs' phases on (in the prediction), so while every
    // output is still as a clear left it, zero, it has nothing to turn: the first hop after a reset
    // (a cold start) does without it.
    hop.analyseNew = seekPending || interval > 0;
    hop.analysePrev = hop.analyseNew && (seekPending || interval != intervalSamples) && ! outputsCleared;

    hop.analysedBands = analysedBandsFor (transposeFactor);
    clearRecordsFrom (hop.analysedBands);
}

int PhaseVocoderStretcher::analysedBandsFor (float factor) const noexcept
{
    if (workedBands >= bands)
        return bands;
    // A band's map position and the interpolation's upper neighbour, with a band to spare.
    const double reach = factor >= 1.0f ? workedBands + 1.0 : std::ceil (workedBands / (double) factor) + 2.0;
    return (int) std::min ((double) bands, reach);
}

bool PhaseVocoderStretcher::hopDrawsFromGenerator() const noexcept
{
    return std::max (0.5f, hop.timeFactor) > 2.0f;
}

void PhaseVocoderStretcher::prepareHop() noexcept
{
    hopClampedTimeFactor = std::max (0.5f, hop.timeFactor);
    hopRandomMode = hopDrawsFromGenerator();

    // Advance every band's phase by one interval, so that output and previous input are compared
    // with the phase a steady partial at the band centre would have now.
    if (hop.analyseNew)
    {
        const float* __restrict rotationRe = advanceRe.data();
        const float* __restrict rotationIm = advanceIm.data();
        for (int c = 0; c < channelCount; ++c)
        {
            // The outputs above the worked bands stay 0, the previous input above the analysed ones.
            for (const auto field : { Band::outputRe, Band::prevRe })
            {
                float* __restrict re = bandField (field, c);
                float* __restrict im = bandField (field + 1, c);
                for (int b = 0, end = field == Band::outputRe ? workedBands : hop.analysedBands; b < end; ++b)
                {
                    const float r = re[b], i = im[b];
                    re[b] = r * rotationRe[b] - i * rotationIm[b];
                    im[b] = r * rotationIm[b] + i * rotationRe[b];
                }
            }
        }
    }

    hopWideStep = (int) std::lround ((float) fftSize / (float) intervalSamples);
}

void PhaseVocoderStretcher::measureInputEnergies() noexcept
{
    // The identity map reads only the worked bands' own records.
    for (int c = 0; c < channelCount; ++c)
    {
        const float* __restrict re = bandField (Band::inputRe, c);
        const float* __restrict im = bandField (Band::inputIm, c);
        float* __restrict energy = bandField (Band::inputEnergy, c);
        for (int b = 0; b < workedBands; ++b)
            energy[b] = re[b] * re[b] + im[b] * im[b];
    }
}

void PhaseVocoderStretcher::useIdentityMap() noexcept
{
    measureInputEnergies();
    for (int b = 0; b < workedBands; ++b)
        bandMap[(size_t) b] = { (float) b, 1.0f };
    hopIdentityMap = true;
}

void PhaseVocoderStretcher::measureEnergies() noexcept
{
    // Four one-pole passes, alternating direction, with one running value: a smooth envelope to
    // find peaks against. Each pass waits on the running value at every band, so what does not
    // (the records' energies and their sums over the channels) is worked out beside the first.
    const float overlap = (float) fftSize / (float) intervalSamples;
    const float a = 1.0f / (1.0f + 0.5f * overlap);
    float e = sumEnergiesSmoothingDown (a);
    e = smoothUp (e, a);
    e = smoothDown (e, a);
    smoothUp (e, a);
}

float PhaseVocoderStretcher::sumEnergiesSmoothingDown (float a) noexcept
{
    const float* re = bandField (Band::inputRe, 0);
    const float* im = bandField (Band::inputIm, 0);
    float* energy = bandField (Band::inputEnergy, 0);
    float* sum = bandEnergy.data();
    float* smooth = smoothedEnergy.data();
    const auto stride = (size_t) bands;

    float e = 0.0f;
    for (int b = hop.analysedBands - 1; b >= 0; --b)
    {
        // Each band's sum in channel order.
        auto at = (size_t) b;
        energy[at] = re[at] * re[at] + im[at] * im[at];
        float total = energy[at];
        for (int c = 1; c < channelCount; ++c)
        {
            at += stride;
            energy[at] = re[at] * re[at] + im[at] * im[at];
            total += energy[at];
        }
        sum[b] = total;

        smooth[b] = e = followPole (e, total, a);
    }
    return e;
}

float PhaseVocoderStretcher::smoothUp (float e, float a) noexcept
{
    float* smooth = smoothedEnergy.data();
    for (int b = 0, end = hop.analysedBands; b < end; ++b)
        smooth[b] = e = followPole (e, smooth[b], a);
    return e;
}

float PhaseVocoderStretcher::smoothDown (float e, float a) noexcept
{
    float* smooth = smoothedEnergy.data();
    for (int b = hop.analysedBands - 1; b >= 0; --b)
        smooth[b] = e = followPole (e, smooth[b], a);
    return e;
}

void PhaseVocoderStretcher::buildBandMap (float factor, float limit) noexcept
{
    peaks.clear();
    const float* energy = bandEnergy.data();
    const float* smooth = smoothedEnergy.data();
    const int analysed = hop.analysedBands;

    for (int b = 0; b < analysed; ++b)
    {
        if (! (energy[b] > smooth[b]))
            continue;

        double weighted = 0.0, total = 0.0;
        for (; b < analysed && energy[b] > smooth[b]; ++b)
        {
            weighted += (double) b * energy[b];
            total += energy[b];
        }

        const auto position = (float) (weighted / total);
        const float frequency = (position + 0.5f) / (float) fftSize;
        // Partials above the tonality limit keep their spacing (a shift); below it they scale.
        const float moved = frequency > limit ? limit * factor + (frequency - limit) : frequency * factor;
        if (peaks.size() < peaks.capacity())
            peaks.push_back ({ position, moved * (float) fftSize - 0.5f });
    }

    // The map is read at the worked bands only.
    StretchMapPoint* map = bandMap.data();
    const int worked = workedBands;
    if (peaks.empty())
    {
        for (int b = 0; b < worked; ++b)
            map[b] = { (float) b, 1.0f };
        hopIdentityMap = true;
        return;
    }
    hopIdentityMap = false;

    const StretchPeak& first = peaks.front();
    for (int b = 0, end = clampToBands (std::ceil (first.outputBin), worked); b < end; ++b)
        map[b] = { (float) b + first.inputBin - first.outputBin, 1.0f };

    for (size_t i = 0; i + 1 < peaks.size(); ++i)
    {
        const StretchPeak& lower = peaks[i];
        const StretchPeak& upper = peaks[i + 1];
        const float span = upper.outputBin - lower.outputBin;
        const float lowerShift = lower.inputBin - lower.outputBin;
        const float shiftChange = (upper.inputBin - upper.outputBin) - lowerShift;
        const int end = clampToBands (std::ceil (upper.outputBin), worked);

        // Smoothstep between the two peaks' shifts; freqGrad is the map's slope.
        for (int b = clampToBands (std::ceil (lower.outputBin), worked); b < end; ++b)
        {
            const float r = ((float) b - lower.outputBin) / span;
            map[b] = { (float) b + lowerShift + r * r * (3.0f - 2.0f * r) * shiftChange,
                       1.0f + 6.0f * r * (1.0f - r) * shiftChange / span };
        }
    }

    const StretchPeak& last = peaks.back();
    for (int b = clampToBands (std::trunc (last.outputBin), worked); b < worked; ++b)
        map[b] = { (float) b + last.inputBin - last.outputBin, 1.0f };
}

// A chunk of one channel's records interpolated at the band map's input positions, the energy
// scaled by the map's slope: what the prediction carries forward.
struct PhaseVocoderStretcher::MappedRecords
{
    static constexpr int chunk = 256;
    float energy[chunk], re[chunk], im[chunk], prevRe[chunk], prevIm[chunk];
};

void PhaseVocoderStretcher::predictChannel (int channel) noexcept
{
    const float* __restrict inputRe = bandField (Band::inputRe, channel);
    const float* __restrict inputIm = bandField (Band::inputIm, channel);
    const float* __restrict prevRe = bandField (Band::prevRe, channel);
    const float* __restrict prevIm = bandField (Band::prevIm, channel);
    const float* __restrict inputEnergy = bandField (Band::inputEnergy, channel);
    float* __restrict outputRe = bandField (Band::outputRe, channel);
    float* __restrict outputIm = bandField (Band::outputIm, channel);
    float* __restrict predictedEnergy = predictionField (Predicted::energy, channel);
    float* __restrict predictedRe = predictionField (Predicted::inputRe, channel);
    float* __restrict predictedIm = predictionField (Predicted::inputIm, channel);

    if (hopIdentityMap)
    {
        // Every band reads its own records, with a slope of 1.
        carryForwardInPlace (workedBands, inputEnergy, inputRe, inputIm, prevRe, prevIm, predictedEnergy, predictedRe,
                             predictedIm, outputRe, outputIm);
        return;
    }

    // A chunk's records at the map's positions first, then the same vectorised loop as above.
    for (int first = 0; first < workedBands; first += MappedRecords::chunk)
    {
        const int count = std::min (MappedRecords::chunk, workedBands - first);
        MappedRecords records;
        interpolateAtMap (channel, first, count, records);
        carryForwardInPlace (count, records.energy, records.re, records.im, records.prevRe, records.prevIm,
                             predictedEnergy + first, predictedRe + first, predictedIm + first, outputRe + first,
                             outputIm + first);
    }
}

void PhaseVocoderStretcher::interpolateAtMap (int channel, int first, int count, MappedRecords& records) const noexcept
{
    const float* inputRe = bandField (Band::inputRe, channel);
    const float* inputIm = bandField (Band::inputIm, channel);
    const float* prevRe = bandField (Band::prevRe, channel);
    const float* prevIm = bandField (Band::prevIm, channel);
    const float* inputEnergy = bandField (Band::inputEnergy, channel);
    const StretchMapPoint* map = bandMap.data() + first;

    for (int k = 0; k < count; ++k)
    {
        const auto position = locate (map[k].inputBin, bands);
        records.energy[k] = std::max (0.0f, map[k].freqGrad) * interpolate (inputEnergy, bands, position);
        records.re[k] = interpolate (inputRe, bands, position);
        records.im[k] = interpolate (inputIm, bands, position);
        records.prevRe[k] = interpolate (prevRe, bands, position);
        records.prevIm[k] = interpolate (prevIm, bands, position);
    }
}

// The chain-free terms of one chunk's bands, by band from the chunk's first.
struct PhaseVocoderStretcher::ChunkTerms
{
    int mainOf[repredictChunk];
    Complex lower[repredictChunk], lowerWide[repredictChunk], upper[repredictChunk], upperWide[repredictChunk];
};

// Without random phases a band's upper neighbour is read where that neighbour's own lower term
// reads (and the wide ones likewise), so the interpolated input is kept for it when the two bands
// have the same main channel. The wide ones wait in a ring as long as the wide step: band b keeps
// the input for band b + wide in slot b mod wide, the one band b + wide reads, and no band between
// them writes it. The ring holds wide steps up to wideSlots: the plug-in's stretchers have 4 or 5
// (their transforms are 4.3 to 4.6 intervals long, see StretchTiming); at a longer one nothing is
// kept and every term interpolates its own.
struct PhaseVocoderStretcher::KeptInputs
{
    static constexpr int wideSlots = 8;

    struct Kept
    {
        int band = -1;
        int channel = -1;
        Complex input;
    };

    Kept nextLower;
    Kept nextWide[wideSlots];
};

// The last band's output of its main channel, kept for the next band while the main channel stays
// the same: the chain then runs in registers rather than through a store and a load.
struct PhaseVocoderStretcher::ChainLink
{
    Complex output;
    int main = -1;
};

void PhaseVocoderStretcher::repredictBands (int fromBand, int toBand) noexcept
{
    // A band's phase comes from its neighbours' outputs, the lower ones already repredicted: a
    // chain through every band. What does not depend on the chain (the main channel, the input
    // phase differences, the upper neighbours' terms, which still hold the previous outputs) is
    // worked out a chunk ahead, so that the chain itself is a few operations per band. Each band's
    // terms depend on the band alone, never on where a chunk or a part of the hop begins, so the
    // whole and split modes agree bit for bit.
    outputsCleared = false;
    const bool identityTerms = hopIdentityMap && ! hopRandomMode;
    ChunkTerms terms;
    KeptInputs kept;
    ChainLink below;

    for (int first = fromBand; first < toBand; first += repredictChunk)
    {
        const int last = std::min (toBand, first + repredictChunk);
        chooseMainChannels (first, last, terms.mainOf);

        if (identityTerms)
            identityMapTerms (first, last, terms);
        else
            mappedTerms (first, last, terms, kept);

        chainBands (first, last, terms, below);
    }
}

void PhaseVocoderStretcher::chooseMainChannels (int first, int last, int* mainOf) const noexcept
{
    const float* predictedEnergy = predictionField (Predicted::energy, 0);

    for (int b = first; b < last; ++b)
    {
        int main = 0;
        float mainEnergy = predictedEnergy[b];
        for (int c = 1; c < channelCount; ++c)
        {
            const float e = predictedEnergy[(size_t) c * (size_t) bands + (size_t) b];
            if (e > mainEnergy)
            {
                main = c;
                mainEnergy = e;
            }
        }
        mainOf[b - first] = main;
    }
}

void PhaseVocoderStretcher::identityMapTerms (int first, int last, ChunkTerms& terms) noexcept
{
    // With the identity map and one time factor for every band, each term reads its neighbours at
    // the same distance below the band: read from rows of the fields (copied into padded rows,
    // zeros where the map would read outside the bands as interpolate does, only near the ends),
    // the terms of each channel that is the main channel of some band are computed in loops that
    // the compiler vectorises, and the main channel's are taken.
    const int count = last - first;
    const int origin = first - identityPadBelow;   // band of element 0 of the rows
    const int span = count + identityPadBelow + identityPadAbove;

    const auto reach = IdentityReach::of (hopWideStep, hopClampedTimeFactor);
    static_assert (termRowCount == 8, "four terms' real and imaginary parts");

    for (int c = 0; c < channelCount; ++c)
    {
        // A channel that is the main channel of none of the chunk's bands gives it no terms.
        if (std::find (terms.mainOf, terms.mainOf + count, c) == terms.mainOf + count)
            continue;

        const auto rows = identityRows (c, origin, span);
        float* termRows = termRowsOf (c, span);
        lowerIdentityTerms (rows.data(), identityPadBelow, first, count, reach, termRows);
        upperIdentityTerms (rows.data(), identityPadBelow, first, count, reach, termRows + 4 * count);
    }

    for (int k = 0; k < count; ++k)
    {
        const float* rows = termRowsOf (terms.mainOf[k], span);
        terms.lower[k] = { rows[k], rows[count + k] };
        terms.lowerWide[k] = { rows[2 * count + k], rows[3 * count + k] };
        terms.upper[k] = { rows[4 * count + k], rows[5 * count + k] };
        terms.upperWide[k] = { rows[6 * count + k], rows[7 * count + k] };
    }
}

PhaseVocoderStretcher::IdentityRows PhaseVocoderStretcher::identityRows (int channel, int origin, int span) noexcept
{
    const float* fields[] = { bandField (Band::inputRe, channel), bandField (Band::inputIm, channel),
                              predictionField (Predicted::inputRe, channel), predictionField (Predicted::inputIm, channel),
                              bandField (Band::outputRe, channel), bandField (Band::outputIm, channel) };
    static_assert (std::size (fields) == identityRowCount && IdentityRow::outIm + 1 == identityRowCount);

    IdentityRows rows;
    const int from = std::max (0, -origin), to = std::min (span, workedBands - origin);
    for (int r = 0; r < identityRowCount; ++r)
    {
        if (from == 0 && to == span)
        {
            rows[(size_t) r] = fields[r] + origin;
            continue;
        }
        float* padded = paddedRowsOf (channel) + (size_t) r * (size_t) span;
        std::fill_n (padded, from, 0.0f);
        std::copy (fields[r] + origin + from, fields[r] + origin + to, padded + from);
        std::fill (padded + to, padded + span, 0.0f);
        rows[(size_t) r] = padded;
    }
    return rows;
}

void PhaseVocoderStretcher::mappedTerms (int first, int last, ChunkTerms& terms, KeptInputs& kept) noexcept
{
    const float tf = hopClampedTimeFactor;
    const bool randomMode = hopRandomMode;
    const int wide = hopWideStep;
    const auto wideF = (float) wide;
    const bool keepWide = wide >= 1 && wide <= KeptInputs::wideSlots;
    int slot = keepWide ? first % wide : 0;   // band b's slot of the ring, b mod wide
    const StretchMapPoint* map = bandMap.data();
    const auto reuse = ! randomMode;

    // Channel 0's fields; channel c's lie c x bands further on.
    const float* inputRe = bandField (Band::inputRe, 0);
    const float* inputIm = bandField (Band::inputIm, 0);
    const float* outputRe = bandField (Band::outputRe, 0);
    const float* outputIm = bandField (Band::outputIm, 0);
    const float* predictedRe = predictionField (Predicted::inputRe, 0);
    const float* predictedIm = predictionField (Predicted::inputIm, 0);

    for (int b = first; b < last; ++b)
    {
        const int k = b - first;
        const int main = terms.mainOf[k];
        const auto row = (size_t) main * (size_t) bands;
        const float* inRe = inputRe + row;
        const float* inIm = inputIm + row;
        const float* outRe = outputRe + row;
        const float* outIm = outputIm + row;
        const auto predictedAt = [&] (int band) { return Complex (predictedRe[row + (size_t) band], predictedIm[row + (size_t) band]); };
        const Complex p = predictedAt (b);
        auto inputAt = [inRe, inIm, this] (float x) { return interpolate (inRe, inIm, bands, locate (x, bands)); };
        auto& keptWide = kept.nextWide[slot];

        // The input's phase difference across frequency, scaled by the time factor.
        if (b > 0)
        {
            const float u = randomMode ? drawRandom (4.0f - tf, tf) : tf;
            const auto near = reuse && kept.nextLower.band == b && kept.nextLower.channel == main ? kept.nextLower.input
                                                                                                 : inputAt (map[b].inputBin - u);
            terms.lower[k] = mulConj (p, near);
            if (b >= wide)
            {
                const auto far = reuse && keptWide.band == b && keptWide.channel == main ? keptWide.input
                                                                                         : inputAt (map[b].inputBin - wideF * u);
                terms.lowerWide[k] = mulConj (p, far);
            }
        }
        // The neighbours above the worked bands have no output.
        if (b < workedBands - 1)
        {
            const float u = randomMode ? drawRandom (4.0f - tf, tf) : tf;
            const auto near = inputAt (map[b + 1].inputBin - u);
            kept.nextLower = { b + 1, main, near };
            terms.upper[k] = mul ({ outRe[b + 1], outIm[b + 1] }, mulConj (near, predictedAt (b + 1)));
            if (b < workedBands - wide)
            {
                const auto far = inputAt (map[b + wide].inputBin - wideF * u);
                if (keepWide)
                    keptWide = { b + wide, main, far };
                terms.upperWide[k] = mul ({ outRe[b + wide], outIm[b + wide] }, mulConj (far, predictedAt (b + wide)));
            }
        }

        if (keepWide && ++slot == wide)
            slot = 0;
    }
}

void PhaseVocoderStretcher::chainBands (int first, int last, const ChunkTerms& terms, ChainLink& link) noexcept
{
    // A copy of the link, which no store to the band records can reach: it stays in registers.
    auto below = link;
    const int wide = hopWideStep;
    const ChainFields fields { bandField (Band::outputRe, 0), bandField (Band::outputIm, 0),
                               predictionField (Predicted::energy, 0), predictionField (Predicted::inputRe, 0),
                               predictionField (Predicted::inputIm, 0), bands, channelCount };

    for (int b = first; b < last; ++b)
    {
        const int k = b - first;
        const int main = terms.mainOf[k];
        const auto at = (size_t) main * (size_t) bands + (size_t) b;
        float* outRe = fields.outputRe + at;
        float* outIm = fields.outputIm + at;
        const Complex p (fields.predictedRe[at], fields.predictedIm[at]);

        // Phase from the neighbours, applied to their outputs. The term of the band just below
        // is added last: it is the only one that waits for the band before.
        Complex phase;
        if (b >= wide && b > 0)
            phase = mul ({ outRe[-wide], outIm[-wide] }, terms.lowerWide[k]);
        if (b < workedBands - 1)
        {
            phase = add (phase, terms.upper[k]);
            if (b < workedBands - wide)
                phase = add (phase, terms.upperWide[k]);
        }
        if (b > 0)
        {
            if (main != below.main)
                below.output = { outRe[-1], outIm[-1] };
            phase = add (phase, mul (below.output, terms.lower[k]));
        }

        const Complex mainOutput = shaped (fields.predictedEnergy[at], p, phase);
        *outRe = mainOutput.real();
        *outIm = mainOutput.imag();
        below = { mainOutput, main };

        followMainChannel (fields, b, main, mainOutput, p);
    }

    link = below;
}

void PhaseVocoderStretcher::keepInputAsPrevious() noexcept
{
    if (hop.analysedBands >= bands)
    {
        std::copy_n (bandField (Band::inputRe, 0), 2 * (size_t) channelCount * (size_t) bands, bandField (Band::prevRe, 0));
        return;
    }
    for (const auto field : { Band::inputRe, Band::inputIm })
        for (int c = 0; c < channelCount; ++c)
            std::copy_n (bandField (field, c), hop.analysedBands, bandField (field + Band::prevRe - Band::inputRe, c));
}

void PhaseVocoderStretcher::synthesiseChannel (int channel, float* destination) noexcept
{
    Complex* bins = spectrum.data() + (size_t) channel * (size_t) bands;
    auto* __restrict parts = reinterpret_cast<float*> (bins);
    const float* __restrict re = bandField (Band::outputRe, channel);
    const float* __restrict im = bandField (Band::outputIm, channel);
    for (int b = 0; b < workedBands; ++b)
    {
        parts[2 * b] = re[b];
        parts[2 * b + 1] = im[b];
    }
    fft.synthesise (bins, destination, workedBands);
}

void PhaseVocoderStretcher::skipUnworkedDraws() noexcept
{
    // Every band but the first draws for its lower neighbour and every band but the last for its
    // upper one: two draws a band beyond the worked ones.
    randomState = (uint32_t) (((uint64_t) randomState * skippedDrawsFactor) % generatorModulus);
}

float PhaseVocoderStretcher::drawRandom (float low, float high) noexcept
{
    randomState = (uint32_t) (((uint64_t) randomState * 48271u) % generatorModulus);
    const float u = (float) (randomState - 1u) * (1.0f / 2147483648.0f);
    return low + u * (high - low);
}

//==============================================================================
void PhaseVocoderStretcher::startSplitHop (int t, const float* const* inputs, int inputSamples, int outputSamples) noexcept
{
    if (stepRunning)
        finishSteps();
    hopFromWarmUp = false;

    const int inputOffset = hopInputPosition (t, inputSamples, outputSamples) - blockSamples;
    const int interval = (int) std::clamp<int64_t> ((int64_t) inputOffset - lastInputOffset, INT_MIN, INT_MAX);
    lastInputOffset = inputOffset;

    chooseAnalyses (interval);
    for (int c = 0; c < channelCount && hop.analyseNew; ++c)
        assembleWindow (c, inputOffset, inputs, newWindows.data() + (size_t) c * (size_t) fftSize);
    for (int c = 0; c < channelCount && hop.analysePrev; ++c)
        assembleWindow (c, inputOffset - intervalSamples, inputs, prevWindows.data() + (size_t) c * (size_t) fftSize);

    hop.timeFactor = seekPending ? seekTimeFactor : (float) intervalSamples / (float) std::max (1, interval);
    seekPending = false;

    hop.transposeFactor = transposeFactor;
    hop.tonalityLimit = tonalityLimit;
    hop.mapSteps = transposeFactor != 1.0f ? 2 : 1;
    hop.repredictParts = std::max (1, repredictParts);

    const int analyses = (hop.analyseNew ? channelCount : 0) + (hop.analysePrev ? channelCount : 0);
    totalSteps = analyses + 1 + hop.mapSteps + channelCount + hop.repredictParts + channelCount;
    stepIndex = 0;

    hopDeadline = t + intervalSamples;
    stepRunning = true;
    ++hopsStarted;
    validUntilIndex = t - 1 + intervalSamples;
}

void PhaseVocoderStretcher::runStep (int index) noexcept
{
    const int analysesNew = hop.analyseNew ? channelCount : 0;
    if (index < analysesNew)
    {
        analyseInto (index, newWindows.data() + (size_t) index * (size_t) fftSize, false);
        return;
    }
    index -= analysesNew;

    const int analysesPrev = hop.analysePrev ? channelCount : 0;
    if (index < analysesPrev)
    {
        analyseInto (index, prevWindows.data() + (size_t) index * (size_t) fftSize, true);
        return;
    }
    index -= analysesPrev;

    if (index == 0)
    {
        prepareHop();
        return;
    }
    index -= 1;

    if (index < hop.mapSteps)
    {
        if (hop.mapSteps == 1)
            useIdentityMap();
        else if (index == 0)
            measureEnergies();
        else
            buildBandMap (hop.transposeFactor, hop.tonalityLimit);
        return;
    }
    index -= hop.mapSteps;

    if (index < channelCount)
    {
        predictChannel (index);
        return;
    }
    index -= channelCount;

    if (index < hop.repredictParts)
    {
        const auto from = (int) ((int64_t) workedBands * index / hop.repredictParts);
        const auto to = (int) ((int64_t) workedBands * (index + 1) / hop.repredictParts);
        repredictBands (from, to);
        if (index == hop.repredictParts - 1 && hopRandomMode)
            skipUnworkedDraws();
        if (index == hop.repredictParts - 1 && hop.analyseNew)
            keepInputAsPrevious();
        return;
    }
    index -= hop.repredictParts;

    if (index < channelCount)
    {
        synthesiseChannel (index, synthesisScratch.data());
        outputRing.add (index, hopDeadline, synthesisScratch.data(), blockSamples);
    }
}

bool PhaseVocoderStretcher::runNextStep() noexcept
{
    if (! stepRunning)
        return false;

    // A hop restored with its state reads and writes the band records and windows being copied.
    if (pendingState != nullptr)
        continuePendingStateLoad (1, 1);

    hopFromWarmUp = false;
    runStep (stepIndex);
    ++stepIndex;

    if (stepIndex >= totalSteps)
    {
        stepRunning = false;
        if (bandClearDeferred)
        {
            bandClearDeferred = false;
            clearBandStates();
        }
    }
    return true;
}

void PhaseVocoderStretcher::finishSteps() noexcept
{
    if (stepRunning)
    {
        forcedSteps += totalSteps - stepIndex;
        ++catchUps;
    }
    while (runNextStep())
    {
    }
}

void PhaseVocoderStretcher::resetSplitState() noexcept
{
    stepRunning = false;
    bandClearDeferred = false;
    hopFromWarmUp = false;
    stepIndex = 0;
    totalSteps = 0;
    hopDeadline = 0;
    outputAhead = 0;
    pendingState = nullptr;
}

void PhaseVocoderStretcher::processSplit (const float* const* inputs, int inputSamples,
                                          float* const* outputs, int outputSamples) noexcept
{
    inputSamples = std::max (0, inputSamples);
    outputSamples = std::max (0, outputSamples);
    if (channelCount <= 0)
        return;

    cleanInput = ! inputIsFinite (inputs, inputSamples);

    if (gateIsSilent (inputs, inputSamples))
    {
        passSplitSilence (inputs, inputSamples, outputs, outputSamples);
        return;
    }

    paceStateLoad (outputSamples);

    // A hop starts when its output is first needed; its steps are finished only at its deadline.
    for (int j = 0; j < outputSamples;)
    {
        while (validUntilIndex < j)
            startSplitHop (validUntilIndex + 1, inputs, inputSamples, outputSamples);

        j = takeSplitOutput (outputs, j, std::min (outputSamples, validUntilIndex + 1));
    }

    advancePastCall (inputs, inputSamples, outputSamples);
    hopDeadline -= outputSamples;
    outputAhead = intervalSamples;

    if (pendingState != nullptr)
    {
        loadOutputConsumed += outputSamples;
        loadInputConsumed += inputSamples;
    }
}

void PhaseVocoderStretcher::passSplitSilence (const float* const* inputs, int inputSamples,
                                              float* const* outputs, int outputSamples) noexcept
{
    if (pendingState != nullptr)
        continuePendingStateLoad (1, 1);

    if (silenceArmed)
    {
        silenceArmed = false;
        if (stepRunning)
            bandClearDeferred = true;
        else
            clearBandStates();
    }

    // Play out what the delayed hops already put in the ring, then pass the input through.
    const int delayed = std::max (0, std::min (outputAhead, outputSamples));
    for (int j = 0; j < delayed;)
        j = takeSplitOutput (outputs, j, delayed);

    copyInputCyclically (inputs, inputSamples, outputs, delayed, outputSamples);
    storeInputHistory (inputs, inputSamples);

    if (delayed > 0)
    {
        outputRing.advance (delayed);
        hopDeadline -= delayed;
        outputAhead -= delayed;
    }
}

void PhaseVocoderStretcher::paceStateLoad (int outputSamples) noexcept
{
    if (pendingState == nullptr)
        return;

    // The whole state must be in place before a hop of this call reads it.
    if (validUntilIndex + 1 < outputSamples)
    {
        continuePendingStateLoad (1, 1);
        return;
    }

    const int numerator = loadOutputConsumed + outputSamples;
    if (numerator >= loadDenominator)
        continuePendingStateLoad (1, 1);
    else
        continuePendingStateLoad (numerator, loadDenominator);
}

int PhaseVocoderStretcher::takeSplitOutput (float* const* outputs, int from, int to) noexcept
{
    if (stepRunning && hopDeadline <= from)
        finishSteps();

    const int end = stepRunning ? std::min (to, hopDeadline) : to;
    for (int c = 0; c < channelCount; ++c)
        outputRing.take (c, from, end - from, outputs[c] + from);
    return end;
}

//==============================================================================
bool PhaseVocoderStretcher::matchesPrimedState (const PrimedStretchState& state) const noexcept
{
    const auto records = (size_t) channelCount * (size_t) bands;
    return state.channels == channelCount
        && state.bands == bands
        && state.workedBands == workedBands
        && state.blockSamples == blockSamples
        && state.intervalSamples == intervalSamples
        && state.outputRingLength == outputRing.getStorageLength()
        && state.inputHistoryLength == inputHistory.getStorageLength()
        && state.outputRing.size() == (size_t) outputRing.getStorageLength()
        && state.inputHistory.size() == (size_t) inputHistory.getStorageLength()
        && state.bandStates.size() == records * Band::count
        && state.predictions.size() == records * Predicted::count
        && state.bandMap.size() == (size_t) bands
        && (! state.hopPending
            || ((state.newWindows.size() == (state.hop.analyseNew ? newWindows.size() : 0))
                && state.prevWindows.size() == (state.hop.analysePrev ? prevWindows.size() : 0)));
}

bool PhaseVocoderStretcher::loadPrimedState (const PrimedStretchState& state) noexcept
{
    if (! matchesPrimedState (state))
        return false;

    std::copy (state.outputRing.begin(), state.outputRing.end(), outputRing.getStorage());
    std::copy (state.inputHistory.begin(), state.inputHistory.end(), inputHistory.getStorage());
    adoptPrimedCounters (state);
    pendingState = nullptr;

    std::copy (state.bandStates.begin(), state.bandStates.end(), bandStates.begin());
    std::copy (state.predictions.begin(), state.predictions.end(), predictions.begin());
    std::copy (state.bandMap.begin(), state.bandMap.end(), bandMap.begin());
    std::copy (state.newWindows.begin(), state.newWindows.end(), newWindows.begin());
    std::copy (state.prevWindows.begin(), state.prevWindows.end(), prevWindows.begin());
    return true;
}

void PhaseVocoderStretcher::adoptPrimedCounters (const PrimedStretchState& state) noexcept
{
    outputsCleared = false;   // the state's outputs are whatever its hops left
    recordBands = state.recordBands;
    outputRing.setOffset (state.outputRingOffset);
    validUntilIndex = state.nextHopOutput - 1;
    inputHistory.setOffset (state.inputHistoryOffset);
    lastInputOffset = state.lastInputOffset;
    silentSamples = state.silentSamples;
    silenceArmed = state.silenceArmed;
    seekPending = state.seekPending;
    seekTimeFactor = state.seekTimeFactor;

    bandClearDeferred = false;
    stepIndex = 0;
    outputAhead = state.outputAhead;
    adoptPendingHop (state);
}

void PhaseVocoderStretcher::adoptPendingHop (const PrimedStretchState& state) noexcept
{
    stepRunning = state.hopPending;
    hopFromWarmUp = state.hopPending;
    totalSteps = state.hopPending ? state.hopSteps : 0;
    hopDeadline = state.hopPending ? state.hopDeadline : 0;
    if (state.hopPending)
        hop = state.hop;
}

void PhaseVocoderStretcher::continuePendingStateLoad (int numerator, int denominator) noexcept
{
    if (pendingState == nullptr)
        return;
    copyPendingParts (std::max (0, numerator), std::max (1, denominator));
}

void PhaseVocoderStretcher::copyPendingParts (int64_t a, int64_t b) noexcept
{
    const PrimedStretchState& state = *pendingState;
    const int stride = blockSamples + intervalSamples;
    const int ringLength = outputRing.getStorageLength();
    const int historyStride = inputHistory.getStride();
    const int historyLength = inputHistory.getStorageLength();

    // 1. The start of each channel's output window, always covering what this call will read.
    const int covered = (a < b && a < stride) ? (int) a : stride;
    const int near = std::min (stride, std::max (covered, fractionOf (a, b, stride)));
    if (loadedOutputNear < near)
    {
        for (int c = 0; c < channelCount; ++c)
            copyWrapped (state.outputRing.data(), outputRing.getStorage(), ringLength,
                         (int64_t) state.outputRingOffset + (int64_t) c * stride + loadedOutputNear,
                         near - loadedOutputNear);
        loadedOutputNear = near;
    }

    // 2. The rest of the output ring beyond the channel windows.
    const int restLength = ringLength - channelCount * stride;
    const int rest = fractionOf (a, b, restLength);
    if (loadedOutputRest < rest)
    {
        copyWrapped (state.outputRing.data(), outputRing.getStorage(), ringLength,
                     (int64_t) state.outputRingOffset + (int64_t) channelCount * stride + loadedOutputRest,
                     rest - loadedOutputRest);
        loadedOutputRest = rest;
    }

    // 3. Input history, backwards from the snapshot position; never over input received since.
    const int history = std::min (historyStride - loadInputConsumed, fractionOf (a, b, historyStride));
    if (loadedInput < history)
    {
        for (int c = 0; c < channelCount; ++c)
            copyWrapped (state.inputHistory.data(), inputHistory.getStorage(), historyLength,
                         (int64_t) state.inputHistoryOffset + (int64_t) c * historyStride - history,
                         history - loadedInput);
        loadedInput = history;
    }

    // 4. Band records, and the windows of a hop captured with the state.
    const int records = channelCount * bands;
    copyFrontOf (state.bandStates, bandStates, loadedBands, fractionOf (a, b, records * Band::count));
    copyFrontOf (state.predictions, predictions, loadedPredictions, fractionOf (a, b, records * Predicted::count));
    copyFrontOf (state.bandMap, bandMap, loadedMap, fractionOf (a, b, bands));
    copyFrontOf (state.newWindows, newWindows, loadedNewWindows, fractionOf (a, b, (int) state.newWindows.size()));
    copyFrontOf (state.prevWindows, prevWindows, loadedPrevWindows, fractionOf (a, b, (int) state.prevWindows.size()));

    if (a >= b)
        pendingState = nullptr;
}
