/*
 * Edits the click track and the drum machine. Most edits prepare the new state and pass it to
 * UndoableStateCommand as one undo step, while a tapped tempo, the click switch, preset stepping
 * and swing write to the session directly and leave no step here. Built-in patterns are not
 * altered: the first step toggled on one makes a named copy, inserts it after its preset and
 * selects it, and later toggles change that copy in place. The pattern is one or two bars long,
 * and a hidden second bar cannot be edited.
 */
#include "DrumMachineEdits.h"

#include "core/UndoableStateCommand.h"

#include <algorithm>

namespace
{
    constexpr int barLength = 16;

    bool isShownName (const Model::DrumMachine& machine, const juce::String& name)
    {
        return std::any_of (machine.entries.begin(), machine.entries.end(),
                            [&name] (const DrumPresetEntry& entry) { return drumPresetDisplayName (entry) == name; });
    }

    // The first of base + " " + n, from n = first on, that no entry shows.
    juce::String firstFreeName (const Model::DrumMachine& machine, const juce::String& base, int first)
    {
        // Ends because the entries are finite. Gaps are reused: with "Base 1" and "Base 3" shown,
        // the result is "Base 2".
        for (int n = first;; ++n)
            if (const auto name = base + " " + juce::String (n); ! isShownName (machine, name))
                return name;
    }

    bool isSecondBarEmpty (const DrumPresetEntry& entry) noexcept
    {
        return std::all_of (entry.steps.begin(), entry.steps.end(), [] (const auto& row)
        {
            return std::none_of (row.begin() + barLength, row.end(), [] (bool on) { return on; });
        });
    }

    int patternLength (const Model::DrumMachine& machine) noexcept { return machine.stepCount <= barLength ? barLength : numDrumSteps; }

    // A new named copy goes after its preset and after the copies already made of the same
    // preset (named copies of its genre, or of the custom pattern), and becomes the selection.
    void insertCopy (Model::DrumMachine& machine, int presetIndex, DrumPresetEntry copy)
    {
        auto position = presetIndex + 1;

        // With the preset at 3 and two copies of the same genre at 4 and 5, the new copy goes in
        // at 6. The genre test stops the run at copies that belong to another preset.
        while (position < (int) machine.entries.size()
               && machine.entries[(size_t) position].kind == DrumPresetEntry::editedPattern
               && machine.entries[(size_t) position].genreIndex == copy.genreIndex)
            ++position;

        machine.entries.insert (machine.entries.begin() + position, std::move (copy));
        machine.activeIndex = position;
    }
}

juce::String drumPresetDisplayName (const DrumPresetEntry& entry)
{
    // The blank custom entry shows the last genre name, which is also the base that
    // makeCustomDrumPresetName() numbers.
    if (entry.kind == DrumPresetEntry::emptyCustom)
        return getDrumGenreName (numDrumGenres - 1);

    if (entry.kind == DrumPresetEntry::editedPattern)
        return entry.name;

    return getDrumGenreName (entry.genreIndex);
}

juce::String makeCustomDrumPresetName (const Model::DrumMachine& machine)
{
    return firstFreeName (machine, getDrumGenreName (numDrumGenres - 1), 1);
}

juce::String makeDrumPresetCopyName (const Model::DrumMachine& machine, int genreIndex)
{
    const auto base = juce::String (getDrumGenreName (genreIndex)) + "*";
    // The first copy has only the star, and the next ones are numbered from 2: "Name*", "Name* 2",
    // "Name* 3".
    return isShownName (machine, base) ? firstFreeName (machine, base, 2) : base;
}

void clearDrumPresetSecondBar (DrumPresetEntry& entry)
{
    for (auto& row : entry.steps)
        std::fill (row.begin() + barLength, row.end(), false);
}

//==============================================================================
namespace
{
    float clampClickBpm (float bpm) noexcept
    {
        return bpm >= 20.0f ? std::min (bpm, 300.0f) : 20.0f;   // not a number counts as too slow
    }
}

void DrumMachineEdits::setClickTrackBpm (float bpm)
{
    // A copy of the whole click track, so the action carries the other settings at their present
    // values.
    Model::ClickTrack click = context.session.clickTrack;
    click.bpm = clampClickBpm (bpm);
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Click BPM Change",
                                       UndoableStateCommand::makeClickTrackAction (context.session, click));
}

void DrumMachineEdits::setTappedClickTrackBpm (float bpm)
{
    // Written straight to the live value, so a run of taps does not fill the undo history.
    context.session.clickTrack.bpm = clampClickBpm (bpm);
    context.session.notifyHostStateChanged();
}

void DrumMachineEdits::toggleClickTrack()
{
    auto& enabled = context.session.clickTrack.enabled;
    enabled = ! enabled.load();
    context.session.notifyHostStateChanged();
}

void DrumMachineEdits::setClickTrackVolume (float volume)
{
    Model::ClickTrack click = context.session.clickTrack;
    click.volume = volume > 0.0f ? std::min (volume, 1.0f) : 0.0f;   // not a number counts as silent
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Click Volume Change",
                                       UndoableStateCommand::makeClickTrackAction (context.session, click));
}

void DrumMachineEdits::toggleSnareClap()
{
    const auto wasClap = context.session.drumMachine.get().snareIsClap;
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Snare Clap Swap",
                                       UndoableStateCommand::makeDrumSnareClapAction (context.session, ! wasClap));
}

void DrumMachineEdits::stepDrumPreset (int delta)
{
    const auto& machine = context.session.drumMachine.get();
    const auto count = (juce::int64) machine.entries.size();

    if (count == 0)
        return;

    // The remainder of a negative number is negative in C++, so count is added and the remainder
    // taken again. With 5 entries, stepping by -1 from entry 0 gives -1, then 4. The 64-bit sum
    // cannot overflow for any delta.
    const auto index = (int) ((((juce::int64) delta + machine.activeIndex) % count + count) % count);

    storeDrumMachine (context.session.drumMachine, true, [index] (Model::DrumMachine& m)
    {
        m.activeIndex = index;
        // Raised even when the index stays the same, as it does with a single entry.
        ++m.selectionRevision;
    });

    context.session.notifyHostStateChanged();
}

void DrumMachineEdits::toggleDrumStep (int row, int step)
{
    if (row < 0 || row >= numDrumRows || step < 0 || step >= numDrumSteps)
        return;

    auto machine = context.session.drumMachine.get();

    // With a one-bar pattern, steps 16 and up are refused, as they belong to the hidden bar.
    if (step >= patternLength (machine) || machine.entries.empty())
        return;

    // The stored selection may be out of range, so it is clamped before it is used as an index.
    const auto index = juce::jlimit (0, (int) machine.entries.size() - 1, machine.activeIndex);
    auto& preset = machine.entries[(size_t) index];

    if (preset.kind == DrumPresetEntry::editedPattern)
    {
        preset.steps[(size_t) row][(size_t) step] = ! preset.steps[(size_t) row][(size_t) step];
    }
    else if (preset.kind == DrumPresetEntry::builtInGenre && preset.genreIndex == metronomeGenre)
    {
        // The metronome pattern cannot be edited: no copy is made and no undo step recorded.
        return;
    }
    else if (preset.kind == DrumPresetEntry::emptyCustom)
    {
        DrumPresetEntry copy;
        copy.kind = DrumPresetEntry::editedPattern;
        // insertCopy() compares this number, so -1 keeps the custom patterns together in one run.
        copy.genreIndex = -1;
        copy.name = makeCustomDrumPresetName (machine);
        copy.steps[(size_t) row][(size_t) step] = true;
        // The insertion can move the vector's storage, so the preset reference must not be used
        // after this call.
        insertCopy (machine, index, std::move (copy));
    }
    else
    {
        DrumPresetEntry copy;
        copy.kind = DrumPresetEntry::editedPattern;
        copy.genreIndex = preset.genreIndex;
        copy.name = makeDrumPresetCopyName (machine, preset.genreIndex);
        copy.steps = getDrumPresetPattern (preset);

        // Drops the part of the built-in pattern that is not playing. The copy then counts as
        // having an empty second bar, and toggleDrumPatternLength() fills it from bar 1 when the
        // pattern grows.
        if (machine.stepCount <= barLength)
            clearDrumPresetSecondBar (copy);

        copy.steps[(size_t) row][(size_t) step] = ! copy.steps[(size_t) row][(size_t) step];
        insertCopy (machine, index, std::move (copy));
    }

    UndoableStateCommand::performEdit (context.session, context.undoManager, "Toggle Drum Step",
                                       UndoableStateCommand::makeDrumMachineAction (context.session, machine));
}

void DrumMachineEdits::setDrumSwing (float swing)
{
    const auto value = swing > 0.0f ? std::min (swing, 1.0f) : 0.0f;   // not a number counts as straight
    storeDrumMachine (context.session.drumMachine, false, [value] (Model::DrumMachine& m) { m.swing = value; });
}

void DrumMachineEdits::toggleDrumPatternLength()
{
    auto machine = context.session.drumMachine.get();
    const auto expanding = machine.stepCount <= barLength;
    machine.stepCount = expanding ? numDrumSteps : barLength;

    // A collapse keeps bar 2 as it is: it only stops playing until the pattern grows again.
    if (expanding && ! machine.entries.empty())
    {
        auto& preset = machine.entries[(size_t) juce::jlimit (0, (int) machine.entries.size() - 1, machine.activeIndex)];

        // Only the selected entry is filled, and only when no row has a hit in bar 2, so a single
        // hit there protects the whole bar. Step 0 is repeated at step 16 and step 15 at step 31.
        if (preset.kind == DrumPresetEntry::editedPattern && isSecondBarEmpty (preset))
            for (auto& steps : preset.steps)
                std::copy (steps.begin(), steps.begin() + barLength, steps.begin() + barLength);
    }

    UndoableStateCommand::performEdit (context.session, context.undoManager, expanding ? "Expand Drum Pattern" : "Collapse Drum Pattern",
                                       UndoableStateCommand::makeDrumStepCountAction (context.session, machine));
}

void DrumMachineEdits::toggleDrumSync()
{
    // The standalone application has no host to follow, so the switch does nothing there.
    if (context.host.isStandaloneApplication())
        return;

    // Read once before the edit, so the step's name and the new value come from the same state.
    const auto wasOn = context.session.drumMachine.get().syncToDaw;
    UndoableStateCommand::performEdit (context.session, context.undoManager, wasOn ? "Drum Sync Off" : "Drum Sync On",
                                       UndoableStateCommand::makeDrumSyncAction (context.session, ! wasOn));
}
