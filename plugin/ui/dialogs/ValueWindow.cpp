/*
 * Keeps a clamped number in step with the typed text and delivers it on confirming.
 */
#include "ValueWindow.h"

#include "DialogNumber.h"

ValueWindow::ValueWindow (const juce::String& title, const juce::String& message, juce::Component* associated,
                          float startingValue, float valueLimit, const juce::String& confirmLabel)
    : InputDialog (title, message, associated, confirmLabel),
      initialValue (startingValue),
      pendingValue (startingValue),
      limit (valueLimit)
{
    onResult = [this] (bool)
    {
        // Calls a copy, so the function stays alive even if it replaces onSave while running.
        if (auto callback = onSave)
            callback (pendingValue);
    };
}

void ValueWindow::createComponents (const juce::String& caption, int decimals)
{
    addInput (juce::String (initialValue, decimals), caption);
}

void ValueWindow::textChanged (const juce::String& typed)
{
    // With a limit of 120, "150" gives 120 and "-150" gives -120.
    if (const auto value = parseDialogNumber (typed))
        pendingValue = juce::jlimit (-limit, limit, *value);
}
