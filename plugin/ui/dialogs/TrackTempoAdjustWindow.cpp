/*
 * Extends the value window with a line that is recomputed from pendingValue whenever the text
 * changes. The line's wording comes from previewTextProvider, and previewFor() builds one for a
 * given track.
 */
#include "TrackTempoAdjustWindow.h"

#include "commands/TrackTuning.h"

TrackTempoAdjustWindow::~TrackTempoAdjustWindow()
{
    setLookAndFeel (nullptr);   // before the preview line goes
}

void TrackTempoAdjustWindow::createComponents (const juce::String& caption, int decimals)
{
    // Moves the field up to make room for the line; placeRows() measures from the same number.
    inputFromBottom = inputFromBottomWithPreview;
    ValueWindow::createComponents (caption, decimals);

    previewLabel = std::make_unique<TempoAdjustPreviewLabel> (buttonFont);
    previewLabel->setSize (fieldWidth, previewHeight);
    // The window only shows the label; the unique_ptr keeps ownership.
    addCustomComponent (previewLabel.get());
    updatePreview();
}

void TrackTempoAdjustWindow::updatePreview()
{
    // The label is null until createComponents() has built it, and text may change before that.
    if (previewLabel != nullptr)
        previewLabel->setText (previewTextProvider ? previewTextProvider (pendingValue) : juce::String());
}

void TrackTempoAdjustWindow::textChanged (const juce::String& typed)
{
    // The base goes first, so that the preview reads the new pendingValue.
    ValueWindow::textChanged (typed);
    updatePreview();
}

void TrackTempoAdjustWindow::placeRows (int buttonRowTop)
{
    ValueWindow::placeRows (buttonRowTop);

    if (previewLabel != nullptr)
        previewLabel->setBounds (fieldX, getHeight() - inputFromBottom + fieldHeight + 15 + previewGap, fieldWidth, previewHeight);
}

juce::String TrackTempoAdjustWindow::previewFor (const TrackRecord& track, float adjustment)
{
    if (! track.autoRoundTempo.enabled.load())
        return {};

    constexpr float limit = 120.0f;
    auto stored = juce::jlimit (-limit, limit, adjustment);

    // The correction starts from the clamped value and may pass the limit itself, so it is clamped
    // again; without a correction the clamped value stands.
    if (const auto corrected = TrackTuning::autoRoundCorrection (track.originalTempo.originalTempo.load(), track.speed.speedSemitone.load(), stored))
        stored = juce::jlimit (-limit, limit, *corrected);

    return "Tempo auto-adjustment is active, final value rounds to " + juce::String (stored, 1);
}
