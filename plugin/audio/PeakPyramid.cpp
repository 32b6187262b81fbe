/*
 * Finds the lowest and highest sample of a range, over all channels together, without reading each
 * sample of a long range. build condenses the audio into blocks of baseBlock samples, then
 * repeatedly joins fan blocks into one on the next level. scan reads raw samples at the ragged
 * ends and blocks in between, climbing to coarser levels where the range allows. It needs the
 * audio that build was given, since the pyramid keeps no samples.
 */
#include "PeakPyramid.h"

#include <algorithm>
#include <limits>

namespace
{
    // The comparisons of a raw scan, so that NaN is skipped the same way everywhere.
    void merge (WaveformPeak& into, float low, float high) noexcept
    {
        // The running value must stay the first argument: jmin and jmax return it when their
        // comparison is false, as it is with NaN. Swapped, a NaN would replace it.
        into.min = juce::jmin (into.min, low);
        into.max = juce::jmax (into.max, high);
    }

    void mergeBlocks (WaveformPeak& into, const std::vector<WaveformPeak>& level, int first, int last) noexcept
    {
        for (int b = first; b < last; ++b)
            merge (into, level[(size_t) b].min, level[(size_t) b].max);
    }

    // Blocks start at +inf / -inf rather than 0, so a block never reports a value its samples lack.
    WaveformPeak emptyBlock() noexcept
    {
        constexpr auto inf = std::numeric_limits<float>::infinity();
        return { inf, -inf };
    }

    int roundUp (int value, int step) noexcept    { return (value + step - 1) / step * step; }
    int roundDown (int value, int step) noexcept  { return value / step * step; }
}

PeakPyramid PeakPyramid::build (const juce::AudioBuffer<float>& audio, const std::function<bool()>& keepGoing)
{
    PeakPyramid pyramid;
    pyramid.numSamples = audio.getNumSamples();
    pyramid.numChannels = audio.getNumChannels();

    // Samples after the last whole block are in no level; scan reads them raw.
    auto count = pyramid.numSamples / baseBlock;

    if (count == 0 || pyramid.numChannels == 0)
        return pyramid;

    std::vector<WaveformPeak> base ((size_t) count, emptyBlock());
    constexpr int blocksPerCheck = 4096;

    for (int c = 0; c < pyramid.numChannels; ++c)
    {
        const auto* data = audio.getReadPointer (c);

        for (int b = 0; b < count; ++b)
        {
            // Stopping returns a pyramid without levels, for which scan falls back to raw samples.
            if (keepGoing != nullptr && b % blocksPerCheck == 0 && ! keepGoing())
                return {};

            auto& block = base[(size_t) b];
            const auto* samples = data + (size_t) b * baseBlock;

            for (int s = 0; s < baseBlock; ++s)
                merge (block, samples[s], samples[s]);
        }
    }

    pyramid.levels.push_back (std::move (base));

    // Incomplete groups are left out: were fan 4, 18 blocks would give levels of 18, 4 and 1, with
    // blocks 16 and 17 on the lowest level alone.
    while ((count = count / fan) > 0)
    {
        const auto& below = pyramid.levels.back();
        std::vector<WaveformPeak> level ((size_t) count, emptyBlock());

        for (int b = 0; b < count; ++b)
            mergeBlocks (level[(size_t) b], below, b * fan, b * fan + fan);

        // push_back can move the levels and invalidate below, so it must follow the last use of
        // it.
        pyramid.levels.push_back (std::move (level));
    }

    return pyramid;
}

bool PeakPyramid::matches (const juce::AudioBuffer<float>& audio) const noexcept
{
    // Only the shape is compared: after samples change in place, a new build is needed.
    return audio.getNumSamples() == numSamples && audio.getNumChannels() == numChannels;
}

WaveformPeak PeakPyramid::scanRaw (const juce::AudioBuffer<float>& audio, int start, int end) noexcept
{
    start = juce::jmax (0, start);
    end = juce::jmin (end, audio.getNumSamples());
    WaveformPeak peak;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const auto* data = audio.getReadPointer (c);

        for (int s = start; s < end; ++s)
            merge (peak, data[s], data[s]);
    }

    return peak;
}

WaveformPeak PeakPyramid::scan (const juce::AudioBuffer<float>& audio, int start, int end) const noexcept
{
    start = juce::jmax (0, start);
    end = juce::jmin (end, audio.getNumSamples());

    if (levels.empty() || ! matches (audio))
        return scanRaw (audio, start, end);

    // Raw samples up to the first whole block and after the last one.
    const auto blocksStart = roundUp (start, baseBlock);
    const auto blocksEnd = roundDown (end, baseBlock);

    // Were baseBlock 4, the range from 3 up to but not including 21 would take samples 3 and 20
    // raw and blocks 1 to 4 from the lowest level.
    if (blocksStart >= blocksEnd)
        return scanRaw (audio, start, end);

    auto peak = scanRaw (audio, start, blocksStart);
    const auto tail = scanRaw (audio, blocksEnd, end);
    merge (peak, tail.min, tail.max);

    // Climb while a level's run holds whole blocks of the level above, taking the loose ends.
    auto first = blocksStart / baseBlock;
    auto last = blocksEnd / baseBlock;

    for (size_t l = 0; l < levels.size(); ++l)
    {
        const auto& level = levels[l];
        const auto upperFirst = roundUp (first, fan);
        const auto upperLast = roundDown (last, fan);

        // The last level takes all that remains. Were fan 4, blocks 3 to 17 would give up 3, 16
        // and 17 here and continue as blocks 1 to 3 above, which hold no whole group and end the
        // climb.
        if (l + 1 == levels.size() || upperFirst >= upperLast)
        {
            mergeBlocks (peak, level, first, last);
            break;
        }

        mergeBlocks (peak, level, first, upperFirst);
        mergeBlocks (peak, level, upperLast, last);
        first = upperFirst / fan;
        last = upperLast / fan;
    }

    return peak;
}

size_t PeakPyramid::getMemoryBytes() const noexcept
{
    size_t bytes = 0;

    for (const auto& level : levels)
        bytes += level.size() * sizeof (WaveformPeak);

    return bytes;
}
