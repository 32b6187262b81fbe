/*
 * Edits a tempo and a key as two pending values that are handed over together on confirming.
 * Typing moves pendingValue and the list moves pendingKey, while the tap pad changes neither. The
 * key runs from 0 to 11 in the order of keyNames.
 */
#include "TempoChangeWindow.h"

#include "DialogNumber.h"

const juce::StringArray TempoChangeWindow::keyNames { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };

namespace
{
    constexpr int inputFromBottomHere = 170, listFromBottom = 100;
    constexpr int padX = 365, padFromBottom = 155, padWidth = 100, padHeight = 30;
}

// Wraps the key into 0..11, also for negative input: -1 gives 11 (B) and 14 gives 2 (D).
TempoChangeWindow::TempoChangeWindow (juce::Component* associated, float sourceTempo, int key)
    : ChoiceValueWindow ("Set Source BPM and Key", "Specify the original tempo of the audio, then pick its key below.",
                         associated, sourceTempo, highestTempo),
      initialKey (((key % 12) + 12) % 12),
      pendingKey (initialKey),
      tapTempoButton (buttonFont)
{
    inputFromBottom = inputFromBottomHere;
    // Replaces the handler installed by the ValueWindow constructor, so onSave is not called here.
    onResult = [this] (bool)
    {
        if (auto callback = onSaveTempoAndKey)
            callback (pendingValue, pendingKey);
    };
}

TempoChangeWindow::~TempoChangeWindow()
{
    // Done while the tap pad, a child and a member, still exists.
    setLookAndFeel (nullptr);
}

void TempoChangeWindow::createComponents()
{
    addInput (juce::String (initialValue, 2), "Original Tempo (BPM)", tempoBoxWidth);

    // List ids start at 1 because 0 means no selection in a combo box, hence the +1 here and the
    // -1 on reading.
    auto& keys = addList ("Source Key", keyNames, initialKey + 1, 400);
    keys.onChange = [this] { pendingKey = getList()->getSelectedId() - 1; };

    // A plain child: the alert's own layout leaves it alone.
    tapTempoButton.setSize (padWidth, padHeight);
    addAndMakeVisible (tapTempoButton);
}

void TempoChangeWindow::textChanged (const juce::String& typed)
{
    if (const auto value = parseDialogNumber (typed); value && *value >= lowestTempo)
        pendingValue = std::min (*value, highestTempo);
}

void TempoChangeWindow::placeRows (int buttonRowTop)
{
    ChoiceValueWindow::placeRows (buttonRowTop);
    tapTempoButton.setBounds (padX, getHeight() - padFromBottom, padWidth, padHeight);
    placeList (listFromBottom);
}
