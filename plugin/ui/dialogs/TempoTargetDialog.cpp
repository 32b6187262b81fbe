/*
 * Combines a typed target tempo with a choice of how to reach it, and reports both in one
 * callback. The mode is read from the list only on confirming, while the tempo follows each change
 * of the text.
 */
#include "TempoTargetDialog.h"

#include "DialogNumber.h"

namespace
{
    constexpr int targetListFromBottom = 170;
}

// The floor of 0.01 keeps the starting tempo, which is also the fallback, above zero.
TempoTargetDialog::TempoTargetDialog (juce::Component* associated, float effectiveTempo)
    : ChoiceValueWindow ("Target Tempo", "Specify the desired tempo, the speed will be modified automatically.",
                         associated, std::max (0.01f, effectiveTempo), highestTempo)
{
    onResult = [this] (bool)
    {
        // A missing list counts as adjustTempoOnly.
        const auto mode = getList() != nullptr && getList()->getSelectedId() == redoSpeedId ? Mode::redoSpeed : Mode::adjustTempoOnly;

        if (auto callback = onSaveWithMode)
            callback (pendingValue, mode);
    };
}

void TempoTargetDialog::createComponents()
{
    ValueWindow::createComponents ("Target Tempo (BPM)", 2);
    addList ("Adjustment Mode", { "Redo Speed (Tempo and Pitch)", "Adjust Tempo Only (Keep Pitch the Same)" }, redoSpeedId);
}

void TempoTargetDialog::textChanged (const juce::String& typed)
{
    const auto value = parseDialogNumber (typed);
    // Unlike a window that keeps the last good number, unusable text after 140 brings back the
    // starting tempo, not 140.
    pendingValue = value && *value >= lowestTempo ? std::min (*value, highestTempo) : initialValue;
}

void TempoTargetDialog::placeRows (int buttonRowTop)
{
    ChoiceValueWindow::placeRows (buttonRowTop);
    placeList (targetListFromBottom);
}
