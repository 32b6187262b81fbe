#pragma once

#include "TempoAdjustPreviewLabel.h"
#include "ValueWindow.h"

#include "core/TrackRecord.h"

// The track's tempo adjustment window: the value frame with a line under the field that shows,
// while the track rounds its tempo to whole BPM, the adjustment Save will really leave stored.
// The line follows the text (it is recomputed at each change of it), not the model.
class TrackTempoAdjustWindow : public ValueWindow
{
public:
    static constexpr int previewHeight = 22, previewGap = 4, inputFromBottomWithPreview = 143;

    using ValueWindow::ValueWindow;
    ~TrackTempoAdjustWindow() override;

    // The field, then the preview line (before createButtons).
    void createComponents (const juce::String& caption, int decimals);

    // Asks previewTextProvider for pendingValue's line; repaints only a changed line.
    void updatePreview();

    TempoAdjustPreviewLabel* getPreview() const noexcept   { return previewLabel.get(); }

    std::function<juce::String (float)> previewTextProvider;

    // The preview of an adjustment on a track as it is now: empty unless the track rounds its
    // tempo, else the adjustment the setter will leave stored, with one decimal.
    static juce::String previewFor (const TrackRecord& track, float adjustment);

protected:
    void textChanged (const juce::String& typed) override;
    void placeRows (int buttonRowTop) override;

private:
    std::unique_ptr<TempoAdjustPreviewLabel> previewLabel;
};
