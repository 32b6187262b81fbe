#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// What lies under the pointer on the metronome strip, in the order the strip resolves it (the
// arrows lie inside their boxes, the snare label inside the row labels), and the hover text of
// each part.
namespace MetronomeHints
{
    enum class Area
    {
        none, toggle, fixedMetronomeGrid, snareLabel, rowLabels, grid, hostTempo,
        bpmDown, bpmUp, bpm, presetPrevious, presetNext, preset, tap, length, sync
    };

    // What the texts name, as the strip sees it when the pointer moves.
    struct Facts
    {
        bool isMetronomePreset = false, clickEnabled = false, snareIsClap = false;
        bool standalone = false, syncToDaw = false;
        int shownStepCount = 16;
        float bpm = 120.0f, hostBpm = 120.0f;
        std::vector<juce::String> presetNames;
        int selectedPreset = 0;
    };

    // The text for the area; nothing means "leave the hint as it is" (a preset arrow with no
    // presets), an empty text clears it.
    std::optional<juce::String> textFor (Area area, const Facts& facts);
}
