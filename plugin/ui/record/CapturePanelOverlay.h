#pragma once

#include "CaptureMonitorWaveform.h"
#include "CapturePanelTexts.h"
#include "CaptureSourceList.h"

#include "ui/context/ViewContext.h"
#include "ui/widgets/TavikControlButton.h"
#include "ui/widgets/TransparentHotspot.h"

class ExternalRecordHost;

// The External Record card: pick an application, record a take of its audio, watch its level and
// place the take on the shown track. The screen shows it below the top bar while External Record is
// open. It reads the capture client, the take and the processor's External Record status at
// 30 Hz, repaints only what changed, and acts through the processor's ExternalRecordHost (absent
// where there is no processor: the card then shows that capture is not running).
//
// Threads: the message thread.
class CapturePanelOverlay final : public juce::Component
{
public:
    static constexpr int refreshHz = 30;
    static constexpr int panelWidth = 520;
    static constexpr int panelHeight = 524;
    static constexpr int listRefreshTicks = 7;
    static constexpr int autoSelectTicks = 90;
    static constexpr int restartHoldoffTicks = 66;
    static constexpr int retryDelayTicks = 36;   // 1.2 s: the old session's end comes first

    explicit CapturePanelOverlay (const ViewContext& context);
    ~CapturePanelOverlay() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent&) override {}

    // One refresh, as the tick runs it.
    void refresh();

    TavikControlButton& getPrimaryButton() noexcept       { return *primaryButton; }
    TavikControlButton& getCloseButton() noexcept         { return *closeButton; }
    TavikControlButton& getFinishImportButton() noexcept  { return *finishImportButton; }
    TransparentHotspot& getCloseHotspot() noexcept        { return *closeHotspot; }
    CaptureSourceList& getSourceList() noexcept           { return *sourceList; }
    CaptureMonitorWaveform& getMonitorWaveform() noexcept { return *monitorWaveform; }
    juce::String getStatusText() const                    { return CapturePanelTexts::statusLine (situation()); }
    juce::Rectangle<int> getStatusBounds() const noexcept { return statusBounds; }

private:
    // What the last refresh saw, to repaint only what changed.
    struct Snapshot
    {
        size_t processCount = 0;
        juce::String selected;
        bool connected = false, starting = false, takeReady = false, busy = false;
        int takeState = 0;   // armed and recording read apart: the status line says which
        int errorCode = 0, authorization = 0, iconRevision = 0;
        juce::int64 elapsedTenths = 0;

        bool sameExceptElapsed (const Snapshot& o) const
        {
            return processCount == o.processCount && selected == o.selected && takeState == o.takeState
                && connected == o.connected && starting == o.starting && takeReady == o.takeReady && busy == o.busy
                && errorCode == o.errorCode && authorization == o.authorization && iconRevision == o.iconRevision;
        }
    };

    void createControls();
    TavikControlButton& addButton (std::unique_ptr<TavikControlButton>& slot, const juce::String& text, juce::Colour colour,
                                   const juce::String& id, std::array<juce::uint32, 5> colours);
    CapturePanelTexts::Situation situation() const;
    Snapshot takeSnapshot() const;
    void requestListRefresh();
    void autoSelect();
    float readLevel();
    void restartWhenLost();
    void updateButtons();
    void layoutSourceList();

    void primaryAction();
    void closeAction();
    void finishImport();
    void retryCaptureSession();
    void startRetryWhenDue();
    void setHint (const juce::String& text);
    void paintStatus (juce::Graphics& g);
    void paintElapsed (juce::Graphics& g);

    ExternalRecordHost* host() const;

    ViewContext context;
    const FontOptions panelFont;
    std::unique_ptr<CaptureSourceList> sourceList;
    juce::Viewport sourceViewport;
    std::unique_ptr<CaptureMonitorWaveform> monitorWaveform;
    std::unique_ptr<TransparentHotspot> closeHotspot;
    std::unique_ptr<TavikControlButton> primaryButton, closeButton, finishImportButton;

    int tickCount = 0;
    int restartHoldoff = 0;
    int retryStartLeft = 0;   // ticks until a retry's new session starts; 0 when none waits
    int autoSelectLeft = 0;
    bool settingsOpened = false;
    bool importing = false;
    bool closeHovered = false;
    Snapshot last;

    juce::Rectangle<int> panelBounds, titleBounds, statusBounds, applicationsLabelBounds, sourceListBounds,
                         primaryButtonBounds, monitorLabelBounds, waveformBounds, elapsedBounds, bottomRowBounds,
                         closeIconBounds;

    ViewTick::Subscription ticks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CapturePanelOverlay)
};
