/*
 * Adds two or three stems of a track into one buffer at unity gain and derives a mono mix from it.
 * buildStemCombination works from a request and one pointer per stem, addSelectedCombination from
 * the stems already held in a job result. Both check shapes with hasShape before addInto reads a
 * source, and a failed check leaves no combination behind.
 */
#include "StemComboBuild.h"

#include "StemTrackFormat.h"

#include "audio/MonoMix.h"
#include "core/StemTable.h"

bool isStemCombination (int code) noexcept
{
    if (code < stemCombinationBase || code > stemCombinationBase + allStemsMask)
        return false;

    // The range check above keeps this mask from going negative. Code 21 holds mask 5, vocals and
    // other, and passes; code 17 holds vocals alone and does not.
    const auto bits = countStemsInMask (code - 16);
    return bits == 2 || bits == 3;
}

bool combinationIncludes (int comboCode, int stemCode) noexcept
{
    const auto* stem = stemOfCode (stemCode);
    return isStemCombination (comboCode) && stem != nullptr && ((comboCode - stemCombinationBase) & stem->maskBit()) != 0;
}

namespace
{
    // Equality, not a minimum: addInto walks the source by the mix's channel and frame counts.
    bool hasShape (const juce::AudioBuffer<float>* buffer, int channels, int frames)
    {
        return buffer != nullptr && buffer->getNumChannels() == channels && buffer->getNumSamples() == frames;
    }

    void addInto (juce::AudioBuffer<float>& mix, const juce::AudioBuffer<float>& source, bool backwards)
    {
        const auto frames = mix.getNumSamples();

        for (int c = 0; c < mix.getNumChannels(); ++c)
        {
            auto* out = mix.getWritePointer (c);
            const auto* in = source.getReadPointer (c);

            // Mirrored in time: with 4 frames, out[0] takes in[3] and out[3] takes in[0].
            if (backwards)
                for (int i = 0; i < frames; ++i)
                    out[i] += in[frames - 1 - i];
            else
                juce::FloatVectorOperations::add (out, in, frames);
        }
    }
}

StemComboBuildResult buildStemCombination (const StemComboBuildRequest& request, const StemComboInputs& inputs)
{
    StemComboBuildResult result;
    result.track = request.track;
    result.stemCode = request.stemCode;
    result.stemGeneration = request.stemGeneration;
    result.audioGeneration = request.audioGeneration;
    result.stemChangeCounter = request.stemChangeCounter;
    result.reversed = request.reversed;

    // Every selected source is checked before the buffer is allocated, so a failure returns only
    // the copied request fields.
    for (size_t s = 0; s < inputs.size(); ++s)
        if (request.sources[s] != StemComboSource::none && ! hasShape (inputs[s], request.channels, request.frames))
            return result;

    // Empty inputs can match an empty request, so hasShape does not rule this out.
    if (request.channels < 1 || request.frames < 1)
        return result;

    result.combination.setSize (request.channels, request.frames);
    result.combination.clear();

    for (size_t s = 0; s < inputs.size(); ++s)
        if (request.sources[s] != StemComboSource::none)
            addInto (result.combination, *inputs[s], request.reverseSources[s]);

    result.mono = MonoMix::of (result.combination);
    result.ok = true;
    return result;
}

void addSelectedCombination (StemJobResult& result, int code)
{
    result.comboAudio = {};
    result.comboMono = {};
    result.comboCode = -1;

    const auto channels = result.vocals.getNumChannels();
    const auto frames = result.vocals.getNumSamples();

    if (! isStemCombination (code) || channels < 1 || frames < 1)
        return;

    // Summed in a local buffer, so that a stem of another shape can return without leaving half a
    // sum in result.
    juce::AudioBuffer<float> mix (channels, frames);
    mix.clear();

    // Summed in code order, as every build of a combination is.
    for (const auto* stem : stemsInCodeOrder)
    {
        if (! combinationIncludes (code, stem->code))
            continue;

        const auto& audio = stemFieldOf (result, *stem);

        if (! hasShape (&audio, channels, frames))
            return;

        addInto (mix, audio, false);
    }

    result.comboMono = MonoMix::of (mix);
    result.comboAudio = std::move (mix);
    result.comboCode = code;
}
