#pragma once

#include "ui/widgets/CustomComboBoxLookAndFeel.h"
#include "ui/widgets/JuceDialogCustomLookAndFeel.h"
#include "ui/widgets/SvgButton.h"
#include "ui/widgets/TavikCheckbox.h"

#include "core/ExportFormatTable.h"
#include "core/ExportTrackFacts.h"
#include "core/SessionModel.h"

#include <array>
#include <functional>
#include <memory>

// "Export Audio": what to export (the performance pool or one whole track), the format, sample
// rate, bit depth, destination and the three processing switches. It remembers the choices in the
// settings store from one opening to the next and hands them, as one call, to `onExport`; it never
// closes itself: Cancel calls `onClose`, and the dispatch closes it once a target is chosen.
//
// Threads: the message thread.
class TKExportDialog : public juce::AlertWindow
{
public:
    static constexpr int width = 500, height = 586;
    inline static const juce::String poolItemText { "Export Performance Pool" };

    // What the dialog offers, read from the model and the engine when it opens; nothing is
    // refreshed while it is open.
    struct Tracks
    {
        std::array<bool, numTracks> hasAudio {}, inPool {}, hasTails {};
        bool stemsAvailable = false;

        static Tracks read (const SessionModel& session, const ExportFacts& facts, bool stemsAvailable);
        bool anyInPool() const noexcept;
    };

    using ExportHandler = std::function<void (const juce::String& source, const juce::String& format, const juce::String& destination,
                                              int sampleRate, int bitDepth, bool includeEffectTails, bool gainStage, bool hardLimiter)>;

    // Reads the remembered choices.
    TKExportDialog (const juce::String& title, const juce::String& message, juce::Component* associated);
    ~TKExportDialog() override;

    // Builds the five lists, the three switches and the buttons, in that order (once, after the
    // members below are filled).
    void createComponents();

    // Refills the bit-depth list for the chosen format.
    void refreshBitDepthBox();

    // "pool" for the pool's item, a missing list or no choice; "full" and 1..9 for a track's item.
    juce::String getSelectedSource() const;

    void visibilityChanged() override;
    float getDesktopScaleFactor() const override;
    void resized() override;

    // Declared first, so every child is gone before the looks it draws with.
    JuceDialogCustomLookAndFeel lookAndFeel;
    CustomComboBoxLookAndFeel comboLookAndFeel;

    float scale = 1.0f;
    bool lameAvailable = false;
    Tracks tracks;
    juce::String selectedSource { "pool" };
    bool gainStageOn = true, limiterOn = true;

    // Remembered choices, as the settings store holds them.
    juce::String selectedFormat { exportFormatTable[0].word }, selectedDestination { "folder" }, selectedSampleRate { "match" }, selectedBitDepth { "match" };
    bool includeEffectTails = false;

    ExportHandler onExport;
    std::function<void()> onClose;

    std::unique_ptr<juce::ComboBox> sourceBox, formatBox, sampleRateBox, bitDepthBox, destinationBox;
    std::unique_ptr<TavikCheckbox> gainStageToggle, limiterToggle, effectTailsToggle;
    std::unique_ptr<SvgButton> cancelButton, exportButton;

    // The format word of a format item id: the export formats' table's row id - 1, anything else
    // the first row's ("wav").
    static juce::String formatOfId (int id);

private:
    void readRememberedChoices();
    void createButtons();
    void applyEnablingRules();
    int preselectedSourceId() const;
    void exportClicked();

    std::unique_ptr<juce::ComboBox> addList (const juce::String& caption);
    std::unique_ptr<TavikCheckbox> addSwitch (const juce::String& label, const juce::String& caption, bool on);

    juce::Font buttonFont;
    std::unique_ptr<juce::Drawable> exportFace, exportHoverFace, cancelFace, cancelHoverFace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TKExportDialog)
};
