/*
 * Checks how drum preset entries turn into step patterns and how a drum machine follows its
 * selected entry. Pattern tests build an entry from a kind and a genre number, resolve it with
 * getDrumPresetPattern and reduce the result to a set of hits that can be written out by hand. The
 * machine tests take their expected patterns from that same function, so a wrong pattern table
 * shows in the first test and not in them.
 */
#include "core/DrumMachine.h"
#include "core/DrumPatterns.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace
{
using Hits = std::set<std::pair<int, int>>;   // (row, step) of every step that is on

// Turns the grid into a set, so two patterns compare in one EXPECT_EQ and a failure prints (row,
// step) pairs instead of a grid of flags.
Hits hitsOf (const DrumPattern& pattern)
{
    Hits hits;

    for (int row = 0; row < numDrumRows; ++row)
        for (int step = 0; step < numDrumSteps; ++step)
            if (pattern[(size_t) row][(size_t) step])
                hits.insert ({ row, step });

    return hits;
}

DrumPresetEntry entry (int kind, int genre)
{
    DrumPresetEntry e;
    e.kind = kind;
    e.genreIndex = genre;
    return e;
}

Hits allStepsOfRow (int row)
{
    Hits hits;
    for (int step = 0; step < numDrumSteps; ++step)
        hits.insert ({ row, step });
    return hits;
}
}

TEST (DrumPatterns, EntriesResolveToTheirPatterns)
{
    // An edited pattern whose second bar differs from its first; its steps are returned as they are.
    auto edited = entry (DrumPresetEntry::editedPattern, 0);
    // Step 20 is step 4 of the second bar (20 - 16), which stays off in the first bar, so a lookup
    // that repeated bar one would fail here.
    edited.steps[drumRowKick][0] = true;
    edited.steps[drumRowKick][20] = true;
    edited.steps[drumRowBass][31] = true;

    // An empty custom entry ignores whatever its steps hold.
    auto custom = entry (DrumPresetEntry::emptyCustom, 3);
    custom.steps[drumRowSnare][4] = true;

    struct Case { const char* name; DrumPresetEntry entry; Hits expected; };

    // The kind decides before the genre does: kind 7 yields no hits although genre 1 has a pattern
    // entry of its own, and the custom entry yields none although it carries genre 3. Genres
    // outside 0 to 20 must give an empty pattern too.
    const std::vector<Case> cases {
        { "metronome", entry (0, 0),
          { { drumRowCymbal, 0 }, { drumRowCymbal, 16 },
            { drumRowSnare, 4 }, { drumRowSnare, 8 }, { drumRowSnare, 12 },
            { drumRowSnare, 20 }, { drumRowSnare, 24 }, { drumRowSnare, 28 } } },
        { "hearts cymbal on every step", entry (0, 14), [] {
              auto hits = allStepsOfRow (drumRowCymbal);
              // Bit n of the mask is step n, counted from the lowest bit: 0xC610 has bits 4, 9,
              // 10, 14 and 15 set. The mask covers 16 steps, so adding 0 and 16 places it in both
              // bars.
              for (int step : { 4, 9, 10, 14, 15 })          // snare 0xC610
                  for (int bar : { 0, 16 })
                      hits.insert ({ drumRowSnare, step + bar });
              for (int row : { drumRowKick, drumRowBass })   // 0x1089
                  for (int step : { 0, 3, 7, 12 })
                      for (int bar : { 0, 16 })
                          hits.insert ({ row, step + bar });
              return hits; }() },
        { "house kick on the beats", entry (0, 6),
          { { drumRowKick, 0 }, { drumRowKick, 4 }, { drumRowKick, 8 }, { drumRowKick, 12 },
            { drumRowKick, 16 }, { drumRowKick, 20 }, { drumRowKick, 24 }, { drumRowKick, 28 } } },
        { "custom genre",       entry (0, 20), {} },
        { "genre past the end", entry (0, 21), {} },
        { "negative genre",     entry (0, -1), {} },
        { "empty custom",       custom, {} },
        { "unknown kind",       entry (7, 1), {} },
        { "edited pattern",     edited, { { drumRowKick, 0 }, { drumRowKick, 20 }, { drumRowBass, 31 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hitsOf (getDrumPresetPattern (c.entry)), c.expected) << c.name;
}

TEST (DrumPatterns, GenresHaveTheirDisplayNames)
{
    struct Case { int genre; const char* name; };

    // EXPECT_STREQ compares the characters, not the pointers, and a null pointer would not match
    // "", so numbers outside the list must still give a real empty string.
    for (const auto& c : std::vector<Case> { { 0, "METRONOME" }, { 2, "HIP HOP" }, { 15, "HIP R&B" },
                                             { 17, "90S HIPHOP" }, { 20, "CUSTOM" }, { 21, "" }, { -1, "" } })
        EXPECT_STREQ (getDrumGenreName (c.genre), c.name) << c.genre;
}

TEST (DrumPatterns, TheDefaultListHoldsTwentyGenresAndOneCustomEntry)
{
    const auto entries = makeDefaultDrumPresetEntries();

    ASSERT_EQ (entries.size(), 21u);

    for (int i = 0; i < 20; ++i)
    {
        // Position and genre number agree for the first 20 entries, which is why index 1 selects
        // genre 1 in the machine tests.
        EXPECT_EQ (entries[(size_t) i].kind, DrumPresetEntry::builtInGenre);
        EXPECT_EQ (entries[(size_t) i].genreIndex, i);
        EXPECT_TRUE (entries[(size_t) i].name.isEmpty());
    }

    EXPECT_EQ (entries.back().kind, DrumPresetEntry::emptyCustom);
    EXPECT_EQ (entries.back().genreIndex, -1);
}

TEST (DrumMachine, ANewMachineHasNoPresetsAndTheDefaultMachineSelectsTheSecondGenre)
{
    const Model::DrumMachine fresh;

    EXPECT_EQ (fresh.activeIndex, 1);
    EXPECT_TRUE (fresh.entries.empty());
    EXPECT_TRUE (hitsOf (fresh.pattern).empty());
    EXPECT_EQ (fresh.selectionRevision, 0);
    EXPECT_EQ (fresh.swing, 0.0f);
    EXPECT_FALSE (fresh.snareIsClap);
    EXPECT_EQ (fresh.stepCount, 16);
    EXPECT_FALSE (fresh.syncToDaw);
    EXPECT_FALSE (fresh.isMetronome);
    EXPECT_EQ (fresh.revision, 0);

    const auto machine = makeDefaultDrumMachine();

    EXPECT_EQ (machine.entries.size(), 21u);
    EXPECT_EQ (machine.activeIndex, 1);
    EXPECT_EQ (machine.pattern, getDrumPresetPattern (entry (0, 1)));
    EXPECT_FALSE (machine.isMetronome);
}

TEST (DrumMachine, ResolvingASelectionClampsTheIndexAndDerivesTheMetronomeFlag)
{
    auto metronomeCopy = entry (DrumPresetEntry::editedPattern, 0);
    // Same steps as the metronome but another kind: the flag must follow the entry, not the look
    // of its pattern.
    metronomeCopy.steps = getDrumPresetPattern (entry (0, 0));

    struct Case { const char* name; std::vector<DrumPresetEntry> entries; int activeIndex; int expectedIndex; bool metronome; };

    // With 21 entries the last index is 20, so 30 becomes 20 and -4 becomes 0. An empty list has
    // no index to clamp to, and 3 stays 3.
    const std::vector<Case> cases {
        { "metronome selected",         makeDefaultDrumPresetEntries(), 0,  0,  true },
        { "edited metronome copy",      { entry (0, 1), metronomeCopy }, 1, 1,  false },
        { "index past the end",         makeDefaultDrumPresetEntries(), 30, 20, false },
        { "negative index",             makeDefaultDrumPresetEntries(), -4, 0,  true },
        { "empty list",                 {},                             3,  3,  false },
    };

    for (const auto& c : cases)
    {
        Model::DrumMachine machine;
        machine.entries = c.entries;
        machine.activeIndex = c.activeIndex;
        machine.pattern[drumRowBass][5] = true;   // stale, must be replaced
        machine.resolveSelection();

        EXPECT_EQ (machine.activeIndex, c.expectedIndex) << c.name;
        EXPECT_EQ (machine.isMetronome, c.metronome) << c.name;

        // With an empty list the index is still 3, so reading an entry would run past the vector.
        // The expected pattern is empty, which means the stale hit has to go in that case too.
        const auto expected = c.entries.empty() ? DrumPattern {} : getDrumPresetPattern (c.entries[(size_t) c.expectedIndex]);
        EXPECT_EQ (machine.pattern, expected) << c.name;
    }
}
