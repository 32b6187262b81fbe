/*
 * Builds the hint sentence for one area of the drum machine's controls from a snapshot of facts.
 * textFor picks the sentence by area and hands the wrapping preset names and the sync wording to
 * small helpers. It keeps no state and changes nothing, so the same facts give the same text. An
 * area without a hint gives an empty string, while a preset arrow with no presets to name gives no
 * value at all.
 */
#include "MetronomeHints.h"

#include <cmath>
#include <optional>

namespace MetronomeHints
{
namespace
{
    // The nearest whole BPM, halves to even.
    juce::String wholeBpm (float bpm) { return juce::String ((int) std::nearbyint (bpm)); }

    // Rounds the same way as wholeBpm, so the arrow hints count from the number on display: at
    // 92.5 the tempo reads 92 and the arrows offer 91 and 93.
    int roundedBpm (float bpm) noexcept { return (int) std::nearbyint (bpm); }

    std::optional<juce::String> neighbourPreset (const Facts& facts, int delta, const char* prefix)
    {
        const auto count = (int) facts.presetNames.size();

        // Must come before the index is worked out, which divides by count.
        if (count == 0)
            return std::nullopt;

        // C++ remainders keep the sign, so count is added before the second modulo. With 5
        // presets, going back from 0 gives -1, then 4; going on from 4 gives 5, then 0.
        const auto index = (count + (facts.selectedPreset + delta) % count) % count;
        return juce::String (prefix) + facts.presetNames[(size_t) index] + ".";
    }

    juce::String syncText (const Facts& facts)
    {
        // Tested first, so a standalone run shows this text whatever syncToDaw says.
        if (facts.standalone)
            return "Drum sync follows a DAW's play, tempo and bars, so it only works with the plugin inside a DAW.";

        if (facts.syncToDaw)
            return "Drum sync is on: the drum machine plays only while your DAW plays, at the DAW's tempo, lined up with its bars. "
                   "Click to go back to its own tempo.";

        return "Drum sync is off: the drum machine runs on its own tempo whether or not your DAW plays. "
               "Click to follow the DAW's play, tempo and bars.";
    }
}

std::optional<juce::String> textFor (Area area, const Facts& facts)
{
    switch (area)
    {
        case Area::toggle:
            // Starting from a juce::String makes each + join text; two plain literals cannot be
            // added.
            return juce::String (facts.isMetronomePreset ? "Metronome" : "Drum machine") + " is " + (facts.clickEnabled ? "on" : "off")
                 + ". Click to toggle it; scroll to set its volume.";

        case Area::fixedMetronomeGrid:
            return juce::String ("Metronome preset: a fixed 4/4 count, ACC on beat 1 and BEAT on 2, 3 and 4. It cannot be edited; "
                                 "cycle to another preset to program a pattern.");

        case Area::snareLabel:
            return juce::String ("Snare row plays a ") + (facts.snareIsClap ? "clap" : "snare") + ". Click to switch it to a "
                 + (facts.snareIsClap ? "snare" : "clap") + " (saved with the project, applies to every drum preset).";

        case Area::rowLabels:
            return juce::String ("Grid rows, top to bottom: CYMB (cymbal), SNR (snare), KICK, BASS (808).");

        case Area::grid:
            return "Drum grid: " + juce::String (facts.shownStepCount) + " steps x 4 parts (Cymbal / Snare / Kick / 808). "
                   "Click a cell to toggle a hit; editing a genre saves an editable copy of it.";

        case Area::hostTempo:
            // Reads hostBpm, the DAW's tempo, where the other tempo hints use the drum machine's
            // own bpm.
            return "Drum tempo: " + wholeBpm (facts.hostBpm) + " BPM from your DAW while SYNC is on. "
                   "Turn SYNC off to set the drum machine's own tempo.";

        case Area::bpmDown:
            // The text does not apply any tempo limit; it is simply the rounded tempo less one.
            return "Lower the tempo to " + juce::String (roundedBpm (facts.bpm) - 1) + " BPM (hold Shift to step by 5).";

        case Area::bpmUp:
            return "Raise the tempo to " + juce::String (roundedBpm (facts.bpm) + 1) + " BPM (hold Shift to step by 5).";

        case Area::bpm:
            return "Drum tempo: " + wholeBpm (facts.bpm) + " BPM. Click to type a value; the arrows, Up/Down, or scroll (Shift for x5) change it.";

        case Area::presetPrevious:
            return neighbourPreset (facts, -1, "Previous preset: ");

        case Area::presetNext:
            return neighbourPreset (facts, 1, "Next preset: ");

        case Area::preset:
        {
            const auto count = (int) facts.presetNames.size();
            // An index outside the list leaves the name empty instead of reading past the array.
            // The position shown counts from 1, so index 0 of 5 reads "1 of 5".
            const auto name = juce::isPositiveAndBelow (facts.selectedPreset, count) ? facts.presetNames[(size_t) facts.selectedPreset] : juce::String();
            return "Preset: " + name + " (" + juce::String (facts.selectedPreset + 1) + " of " + juce::String (count)
                 + "). Editing a genre saves an editable copy; click the arrows or scroll to change preset.";
        }

        case Area::tap:
            return "Tap tempo: click in time to set the tempo (now " + wholeBpm (facts.bpm)
                 + " BPM). Two taps set it and each further tap refines the average; pause to start a fresh count.";

        case Area::length:
            // Only a count of exactly 32 offers to shrink; any other count gets the text for
            // expanding.
            return facts.shownStepCount == 32
                 ? juce::String ("Drum length: click to shrink to 16 steps. Bar 2 keeps its notes but stops playing until you expand again.")
                 : juce::String ("Drum length: click to expand to 32 steps (2 bars). An empty bar 2 starts as a copy of bar 1.");

        case Area::sync:
            return syncText (facts);

        case Area::none:
            break;
    }

    // Reached for Area::none. The switch has no default, so compilers can warn when a new area
    // lacks a case; until it has one, it ends up here with an empty hint.
    return juce::String();
}
}
