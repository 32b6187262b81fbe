/*
 * Attaches the dialog to the editor and makes it modal before centring it.
 */
#include "EditorChildDialog.h"

void showAsEditorChild (juce::Component& editor, juce::Component& dialog, float scale)
{
    dialog.setAlwaysOnTop (true);
    editor.addChildComponent (dialog);
    dialog.setTransform (juce::AffineTransform::scale (scale));

    dialog.enterModalState (true, nullptr, false);

    // Positions are in unscaled units: at scale 2, a 1000-wide editor counts as 500, so a 300-wide
    // dialog gets x = 100.
    const auto area = editor.getLocalBounds().toFloat() / scale;
    dialog.setTopLeftPosition (juce::roundToInt ((area.getWidth() - (float) dialog.getWidth()) * 0.5f),
                               juce::roundToInt ((area.getHeight() - (float) dialog.getHeight()) * 0.5f));
    dialog.toFront (true);
}
