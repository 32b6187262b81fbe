#pragma once

#include "ReelCanvas.h"
#include "ReelRecorderLayout.h"

#include "reel/ReelRecorderHost.h"
#include "ui/context/ViewContext.h"
#include "ui/widgets/TavikCheckbox.h"
#include "ui/widgets/TavikControlButton.h"
#include "ui/widgets/TextInput.h"

#include <array>
#include <memory>

// The reel recorder card: the reel canvas as a portrait preview, and beside it the reel texts, HD
// Quality, Record / Stop / Cancel Export, Open Folder, Close and a status line. The screen shows it
// over its whole area while the reel recorder is asked for. While it shows, its refresh (30 Hz)
// paints the canvas into the session's frame ring as the session records, stops a session that
// the audio thread ended (maximum length, a changed sample rate) and turns the end of a session
// into its status line. The session itself is the processor's (ReelRecorderHost), so it outlives
// the card: closing the editor while recording still exports the reel; Close and Cancel Export
// discard it.
//
// Threads: the message thread.
class ReelRecorderOverlay final : public juce::Component
{
public:
    static constexpr int refreshHz = 30;

    explicit ReelRecorderOverlay (const ViewContext& context);
    ~ReelRecorderOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    // The tick's work.
    void refresh();

    // The Record button: starts a session, or says in the hint line that it could not.
    void startRecording();
    void stopRecording();
    void abortRecording();
    void closeRecorder();

    // Paints the canvas into the next free slot of the frame ring when a frame is due (1/60 s of
    // recorded audio after the last); a due frame with no free slot is counted as dropped.
    void captureFrameIfDue();

    ReelCanvas& getCanvas() noexcept                    { return *canvas; }
    TavikControlButton& getRecordButton() noexcept      { return *recordButton; }
    TavikControlButton& getStopButton() noexcept        { return *stopButton; }
    TavikControlButton& getAbortButton() noexcept       { return *abortButton; }
    TavikControlButton& getCloseButton() noexcept       { return *closeButton; }
    TavikCheckbox& getHdToggle() noexcept               { return *hdQualityToggle; }
    TextInput& getTitleInput() noexcept                 { return *titleInput; }
    TextInput& getProducerInput() noexcept              { return *producerInput; }
    TextInput& getTrackNameInput (int track) noexcept   { return *trackNameInputs[(size_t) track]; }
    const juce::String& getStatusText() const noexcept  { return statusText; }
    const ReelRecorderLayout& getLayout() const noexcept { return layout; }

private:
    void createControlButtons();
    void createTextInputs();
    TavikControlButton& addButton (std::unique_ptr<TavikControlButton>& slot, const juce::String& text, juce::Colour colour,
                                   const juce::String& id, std::function<void()> click, std::function<juce::String()> hover);
    TextInput& addInput (std::unique_ptr<TextInput>& slot, const juce::String& id, int maxLength,
                         std::function<void (const juce::String&)> change);
    void updateControls();
    void fillInputs();
    void showHdQuality (bool on, bool store);
    void followCaptureEnd (ReelRecorderState state);
    void noteSessionEnd();
    void openReelsFolder();
    void stopPlayback();
    void paintSession (juce::Graphics& g, ReelRecorderState state, int x, int width);
    ReelRecorderState sessionState() const;
    int secondsRecorded() const;
    int countTracksWithChops() const;

    const ViewContext& context;
    juce::Font overlayFont;
    std::unique_ptr<ReelCanvas> canvas;
    std::unique_ptr<TavikControlButton> recordButton, stopButton, abortButton, openFolderButton, closeButton;
    std::unique_ptr<TavikCheckbox> hdQualityToggle;
    std::unique_ptr<TextInput> titleInput, producerInput;
    std::array<std::unique_ptr<TextInput>, numTracks> trackNameInputs;

    ReelRecorderLayout layout;
    ReelRecorderState lastSeenState = ReelRecorderState::idle;
    int lastSeenSeconds = -1, lastSeenProgress = -1;
    juce::String statusText;
    ViewTick::Subscription tickSubscription;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReelRecorderOverlay)
};
