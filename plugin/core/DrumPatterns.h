#pragma once

#include <juce_core/juce_core.h>

#include <array>

// The drum machine's grid: rows top to bottom cymbal, snare, kick, bass (808); steps are
// sixteenths, 0..15 bar 1 and 16..31 bar 2.
enum DrumRow : int { drumRowCymbal = 0, drumRowSnare, drumRowKick, drumRowBass, numDrumRows };

constexpr int numDrumSteps = 32;

using DrumPattern = std::array<std::array<bool, numDrumSteps>, numDrumRows>;

// One entry of the drum machine's preset list.
struct DrumPresetEntry
{
    enum Kind : int { builtInGenre = 0, editedPattern = 1, emptyCustom = 2 };

    int kind = builtInGenre;
    int genreIndex = -1;      // the built-in genre of a kind-0 entry; -1 when none
    juce::String name;
    DrumPattern steps {};     // the pattern of a kind-1 entry
};

// The built-in genres: 0 is the metronome, 20 the empty custom pattern.
constexpr int numDrumGenres = 21;
constexpr int metronomeGenre = 0;

// The genre's display name ("METRONOME", "HIP HOP", ...), or an empty text outside 0..20.
const char* getDrumGenreName (int genreIndex) noexcept;

// The entry's 4 x 32 pattern: a kind-1 entry's own steps, a built-in genre's one-bar masks repeated
// in both bars (empty for an index outside 0..20), all steps off for any other kind.
// Pure; allocates nothing.
DrumPattern getDrumPresetPattern (const DrumPresetEntry& entry) noexcept;
