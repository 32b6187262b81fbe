#pragma once

#include "StemJobResult.h"

#include "core/StemTable.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// Stem codes (Model::StemMode, the stem table's): 1 vocals, 2 drums, 3 other, 4 bass; 16 + a mask
// (bit n-1 for code n) is a combination when the mask holds two or three stems.
bool isStemCombination (int code) noexcept;

// Whether a combination code includes the stem of code 1..4.
bool combinationIncludes (int comboCode, int stemCode) noexcept;

// One entry for each stem in code order (stemsInCodeOrder; a stem's entry is at its codeIndex()):
// what a combination build takes, reads and holds of each stem.
template <typename T>
using PerStemInCodeOrder = std::array<T, numStems>;

// Where a combination build takes each stem from.
enum class StemComboSource { none = 0, slot = 1, activeAudio = 2 };

// What the audio thread asks of a combination build: the track's counters when it asked (the
// build and the install are discarded when they moved), the playing buffer's shape and where each
// selected stem lies and in which direction it runs.
struct StemComboBuildRequest
{
    int track = 0;
    int stemCode = -1;
    int64_t stemGeneration = 0;
    int32_t audioGeneration = 0;
    int64_t stemChangeCounter = 0;
    bool reversed = false;
    int frames = 0;
    int channels = 0;
    double sampleRate = 0.0;
    PerStemInCodeOrder<StemComboSource> sources {};
    PerStemInCodeOrder<bool> reverseSources {};       // read this source backwards while mixing
};

struct StemComboBuildResult
{
    bool ok = false;
    int track = 0;
    int stemCode = -1;
    int64_t stemGeneration = 0;
    int32_t audioGeneration = 0;
    int64_t stemChangeCounter = 0;
    bool reversed = false;
    juce::AudioBuffer<float> combination;
    std::vector<float> mono;   // the combination's channel average, for its chop analysis
};

using StemComboInputs = PerStemInCodeOrder<const juce::AudioBuffer<float>*>;

// Mixes the request's selected stems (inputs null where not selected) at unity gain, without
// limiting, reading a source backwards where asked. Not ok, with no buffer, when a selected source
// is missing or lacks the request's exact shape.
// Message thread; the inputs must stay unchanged while it reads them.
StemComboBuildResult buildStemCombination (const StemComboBuildRequest& request, const StemComboInputs& inputs);

// The combination a finished stem job brings along for the track's selected code: the selected
// stems of result summed into comboAudio with its mono mix, when code is a combination and every
// selected stem has the vocals' shape; otherwise no combination.
void addSelectedCombination (StemJobResult& result, int code);
