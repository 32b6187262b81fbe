#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A named seed input of a deterministic fuzzer.
struct FuzzSeed
{
    juce::String name;
    juce::MemoryBlock bytes;
    bool refused = false;   // a damaged seed the reader must refuse (its mutants may still be read)
};

// Writes each seed to FOLDER/<name, spaces as dashes>.bin, for the coverage-guided targets' corpus.
inline bool writeFuzzSeeds (const juce::File& folder, const std::vector<FuzzSeed>& seeds)
{
    auto written = folder.createDirectory().wasOk();

    for (const auto& seed : seeds)
        written = folder.getChildFile (seed.name.replaceCharacter (' ', '-') + ".bin").replaceWithData (seed.bytes.getData(), seed.bytes.getSize()) && written;

    return written;
}
