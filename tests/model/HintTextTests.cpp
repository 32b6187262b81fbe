/*
 * Plays short scripts of timed calls into a HintText and checks the text it shows at a chosen
 * moment. The test owns the clock as a plain variable, so two seconds pass by assignment and no
 * case has to wait. Each case moves the clock to a step's time, makes the call, then moves it to
 * the moment of looking and reads the line.
 */
#include "core/HintText.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// The information bar's line on a clock of the test's own: hover help follows the pointer, a
// status holds for two seconds against it, the next status replaces it at once.
TEST (HintText, AStatusHoldsAgainstHoverHelpForTwoSeconds)
{
    enum Kind { hover, status, lasting };
    struct Step { juce::uint32 at; Kind kind; const char* text; };
    struct Case { const char* name; std::vector<Step> steps; juce::uint32 lookAt; const char* shown; };

    // The hold counts from the newest status: B, set at 100, still shows at 2050 after 1950 ms.
    // Across the wrap, 0x100 - 0xFFFFFF00 is 0x200 in 32-bit unsigned arithmetic, or 512 ms, so A
    // is still held.
    const Case cases[] {
        { "hover help follows the pointer", { { 0, hover, "a" }, { 10, hover, "b" } }, 20, "b" },
        { "the clicked button's hover, sent again", { { 0, status, "Saved" }, { 1, hover, "Save the project" } }, 500, "Saved" },
        { "held until just before two seconds", { { 0, status, "Saved" }, { 1, hover, "Save the project" } }, 1999, "Saved" },
        { "then the last hover shows", { { 0, status, "Saved" }, { 1, hover, "Save the project" } }, 2000, "Save the project" },
        { "the pointer left meanwhile", { { 0, status, "Saved" }, { 700, hover, "" } }, 2500, "" },
        { "a status nothing followed stays", { { 0, status, "Saved" } }, 60000, "Saved" },
        { "the next status takes its place at once", { { 0, status, "Saved" }, { 100, status, "Copied" } }, 150, "Copied" },
        { "and holds from its own time", { { 0, status, "A" }, { 100, status, "B" }, { 150, hover, "h" } }, 2050, "B" },
        { "an empty status ends the hold", { { 0, status, "A" }, { 100, status, "" }, { 150, hover, "h" } }, 200, "h" },
        { "across the clock's wrap", { { 0xFFFFFF00u, status, "A" }, { 0xFFFFFF10u, hover, "h" } }, 0x00000100u, "A" },
        { "a lasting status holds past two seconds", { { 0, lasting, "Save failed" }, { 10, hover, "h" } }, 60000, "Save failed" },
        { "until the next status", { { 0, lasting, "Save failed" }, { 100, status, "Saved" }, { 150, hover, "h" } }, 2150, "h" },
    };

    for (const auto& c : cases)
    {
        juce::uint32 now = 0;
        HintText line;
        // The clock reads now by reference, so now is declared before line and outlives it.
        line.clock = [&now] { return now; };

        for (const auto& step : c.steps)
        {
            now = step.at;
            if (step.kind == hover)
                line.set (step.text);
            else if (step.kind == status)
                line.setStatus (step.text);
            else
                line.setLastingStatus (step.text);
        }

        // No call is made after this jump, so a status that has run out must give way on the read
        // itself.
        now = c.lookAt;
        EXPECT_EQ (line.get(), juce::String (c.shown)) << c.name;
    }
}
}
