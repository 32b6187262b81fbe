/*
 * Polls the capture state on a tick and turns it into button states, status text and a level
 * strip. Each refresh advances the countdowns, feeds the waveform, then compares a fresh Snapshot
 * with the last one to choose between no repaint, the elapsed time alone, or the whole panel.
 * situation() gathers the same state for CapturePanelTexts, which decides the wording and the
 * primary button. Button actions go to the host's manager and client, and later refreshes pick up
 * the outcome. The countdowns are in ticks and move only while the card is visible.
 */
#include "CapturePanelOverlay.h"

#include "record/CaptureCompanionClient.h"
#include "record/CaptureManager.h"
#include "record/ExternalRecordHost.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/UiPalette.h"

#include <cmath>

namespace
{
    const juce::Colour backdrop { 0xd9000000 };
    const juce::Colour panelFill { 0xff141414 };
    const juce::Colour panelOutline { 0xff4a4744 };
    const juce::Colour labelColour { 0x73ffffff };
    const juce::Colour statusColour { 0xb2ffffff };
    const juce::Colour elapsedColour { 0xbfffffff };
    const juce::Colour closeIdle { 0xa6ffffff };
}

CapturePanelOverlay::CapturePanelOverlay (const ViewContext& contextToUse)
    : context (contextToUse),
      panelFont (EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).withHeight (14.0f))
{
    // The controls must exist before the subscription, since refresh() dereferences them
    // unchecked. The ticks member is declared last in the class, so it is destroyed before the
    // controls are.
    createControls();
    ticks = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });
}

CapturePanelOverlay::~CapturePanelOverlay() = default;

// Asked for anew at each use rather than stored. The result can be null, so callers test it before
// use.
ExternalRecordHost* CapturePanelOverlay::host() const
{
    return context.editor.getExternalRecordHost();
}

//==============================================================================
void CapturePanelOverlay::createControls()
{
    setOpaque (false);
    // Taking clicks over the whole overlay, with an empty mouseDown, keeps a click beside the
    // panel from reaching the components beneath.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (false);

    sourceList = std::make_unique<CaptureSourceList> (panelFont, [this]
    {
        auto* h = host();
        return h != nullptr ? &h->getCaptureClient() : nullptr;
    });
    // Passing false leaves ownership with sourceList; the viewport only shows it and must not
    // delete it.
    sourceViewport.setViewedComponent (sourceList.get(), false);
    sourceViewport.setScrollBarsShown (true, false);
    sourceViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, UiPalette::gold);
    addAndMakeVisible (sourceViewport);

    monitorWaveform = std::make_unique<CaptureMonitorWaveform>();
    addAndMakeVisible (*monitorWaveform);

    closeHotspot = std::make_unique<TransparentHotspot>();
    // The SafePointer becomes null once the overlay is destroyed, so a callback that runs later
    // does nothing. The other button callbacks follow the same pattern.
    closeHotspot->onClick = [safe = SafePointer (this)] { if (safe) safe->closeAction(); };
    closeHotspot->onMouseEnter = [safe = SafePointer (this)]
    {
        if (! safe) return;
        safe->closeHovered = true;
        // The 2 extra pixels cover the ends of the cross's 1.6-pixel strokes, which reach past the
        // icon's bounds.
        safe->repaint (safe->closeIconBounds.expanded (2).getIntersection (safe->getLocalBounds()));
        safe->setHint (CapturePanelTexts::closeHint);
    };
    closeHotspot->onMouseExit = [safe = SafePointer (this)]
    {
        if (! safe) return;
        safe->closeHovered = false;
        safe->repaint (safe->closeIconBounds.expanded (2).getIntersection (safe->getLocalBounds()));
        safe->setHint ({});
    };
    addAndMakeVisible (*closeHotspot);

    auto& primary = addButton (primaryButton, "START RECORDING", UiPalette::chopRed, "capturePrimaryButton",
                               { 0xd9fa3e2d, 0xfffa3e2d, 0xffffffff, 0xffffffff, 0xd9fa5e50 });
    primary.showPressed = false;
    primary.onClick = [safe = SafePointer (this)] { if (safe) safe->primaryAction(); };
    primary.onHighlightChanged = [safe = SafePointer (this)] (bool over)
    {
        // The hint is worked out when the pointer enters, from the situation at that moment;
        // leaving clears it.
        if (safe) safe->setHint (over ? CapturePanelTexts::primaryHint (safe->situation()) : juce::String());
    };

    auto& close = addButton (closeButton, "CLOSE", juce::Colours::white, "captureClose",
                             { 0x1affffff, 0x52ffffff, 0xbfffffff, 0xffffffff, 0x33ffffff });
    close.onClick = [safe = SafePointer (this)] { if (safe) safe->closeAction(); };
    close.onHighlightChanged = [safe = SafePointer (this)] (bool over)
    {
        if (safe) safe->setHint (over ? CapturePanelTexts::closeHint : juce::String());
    };

    auto& finish = addButton (finishImportButton, "FINISH IMPORT", UiPalette::gold, "captureFinishImport",
                              { 0xfffec67d, 0xfffed6a2, 0xff000000, 0xff000000, 0xfffecf92 });
    finish.onClick = [safe = SafePointer (this)] { if (safe) safe->finishImport(); };
    finish.onHighlightChanged = [safe = SafePointer (this)] (bool over)
    {
        if (safe) safe->setHint (over ? CapturePanelTexts::finishImportHint : juce::String());
    };

    // Comes last because it dereferences both the primary and the finish button.
    updateButtons();
}

// colours: idle fill, active fill, idle text, active text, hover fill.
TavikControlButton& CapturePanelOverlay::addButton (std::unique_ptr<TavikControlButton>& slot, const juce::String& text,
                                                    juce::Colour colour, const juce::String& id,
                                                    std::array<juce::uint32, 5> colours)
{
    // The slot keeps ownership. The returned reference lets the caller attach callbacks, and stays
    // valid until the slot is filled again or reset.
    slot = std::make_unique<TavikControlButton> (text, colour);
    auto& button = *slot;
    button.setComponentID (id);
    button.useCustomColours = true;
    button.customFill = juce::Colour (colours[0]);
    button.customDownFill = juce::Colour (colours[1]);
    button.customText = juce::Colour (colours[2]);
    button.customDownText = juce::Colour (colours[3]);
    button.useCustomHighlight = true;
    button.customHighlight = juce::Colour (colours[4]);
    button.cornerRadius = 6.0f;
    addAndMakeVisible (button);
    return button;
}

//==============================================================================
void CapturePanelOverlay::resized()
{
    const auto w = getWidth(), h = getHeight();
    // Centres the fixed-size panel: in an overlay of 1000 by 700 its corner is at (240, 88). The
    // rectangles derived from it are stored because paint() and the partial repaints use them as
    // well as the child layout.
    panelBounds = { (w - panelWidth) / 2, (h - panelHeight) / 2, panelWidth, panelHeight };
    const auto px = panelBounds.getX(), py = panelBounds.getY();
    const auto x0 = px + 16, y0 = py + 16, width = panelWidth - 32;

    titleBounds = { x0, y0, width, 26 };
    statusBounds = { x0, py + 50, width, 34 };
    applicationsLabelBounds = { x0, py + 92, width, 14 };
    sourceListBounds = { x0, py + 110, width, 170 };
    primaryButtonBounds = { x0, py + 292, width, 34 };
    monitorLabelBounds = { x0, py + 338, width, 14 };
    waveformBounds = { x0, py + 356, width, 88 };
    elapsedBounds = { x0, py + 448, width, 18 };
    bottomRowBounds = { x0, py + 474, width, 34 };
    closeIconBounds = { x0 + width - 12, y0 + 7, 12, 12 };

    sourceViewport.setBounds (sourceListBounds);
    layoutSourceList();
    monitorWaveform->setBounds (waveformBounds);
    primaryButton->setBounds (primaryButtonBounds);
    // The inner width is 520 - 32 = 488, so two buttons of 150 leave a gap of 188 between them.
    closeButton->setBounds (x0, py + 474, 150, 34);
    finishImportButton->setBounds (x0 + width - 150, py + 474, 150, 34);
    // Growing the 12-pixel icon by 8 on each side gives a 28 by 28 click area.
    closeHotspot->setBounds (closeIconBounds.expanded (8));
    closeHotspot->toFront (false);
}

// Sizes the list to its rows. It must run again when the row count may have changed, so refresh()
// calls it as well as resized().
void CapturePanelOverlay::layoutSourceList()
{
    const auto rowsHeight = sourceList->getRowCount() * CaptureSourceList::rowHeight;
    const auto viewHeight = sourceViewport.getHeight();
    const auto overflow = rowsHeight > viewHeight;
    // Room for the vertical scroll bar is taken off only when the rows overflow: rows 200 pixels
    // tall in the 170-pixel view lose that width, rows 120 tall do not.
    const auto width = juce::jmax (80, sourceViewport.getWidth() - (overflow ? sourceViewport.getScrollBarThickness() : 0));
    // A short list is stretched to the view's height, so the list component covers the whole area.
    const auto height = juce::jmax (rowsHeight, viewHeight);

    if (sourceList->getWidth() != width || sourceList->getHeight() != height)
        sourceList->setSize (width, height);
}

void CapturePanelOverlay::visibilityChanged()
{
    // Showing the card starts from a clean state: old levels go, a retry still waiting from before
    // is dropped, and automatic selection gets its full 90 ticks again. Hiding it only clears the
    // hint.
    if (isVisible())
    {
        monitorWaveform->clear();
        settingsOpened = importing = false;
        tickCount = restartHoldoff = retryStartLeft = 0;
        autoSelectLeft = autoSelectTicks;
        updateButtons();
        return;
    }

    setHint ({});
}

//==============================================================================
CapturePanelTexts::Situation CapturePanelOverlay::situation() const
{
    const auto& status = context.status.externalRecord;
    CapturePanelTexts::Situation s;
    s.connected = status.captureConnected.load();
    s.starting = status.captureStarting.load();
    // Stays true for the whole holdoff after a restart, not just until the new session has been
    // started.
    s.reconnecting = restartHoldoff > 0;
    s.takeBusy = status.captureTakeRendering.load();
    s.importing = importing;
    s.takeReady = status.captureTakeHeld.load();
    s.errorCode = status.captureErrorCode.load();
    s.authorization = status.lastCaptureAuthorization.load();
    s.settingsOpened = settingsOpened;

    // Without a host these three fields keep the values Situation starts with.
    if (auto* h = host())
    {
        s.takeState = h->getCaptureManager().getTakeState();
        s.hasProcesses = ! h->getCaptureClient().getProcesses().empty();
        s.hasSelection = h->getCaptureClient().getSelectedProcessIdentifier().isNotEmpty();
    }

    return s;
}

CapturePanelOverlay::Snapshot CapturePanelOverlay::takeSnapshot() const
{
    const auto& status = context.status.externalRecord;
    Snapshot now;
    now.connected = status.captureConnected.load();
    now.starting = status.captureStarting.load();
    now.takeReady = status.captureTakeHeld.load();
    now.busy = status.captureTakeRendering.load();
    now.errorCode = status.captureErrorCode.load();
    now.authorization = status.lastCaptureAuthorization.load();

    if (auto* h = host())
    {
        auto& client = h->getCaptureClient();
        auto& manager = h->getCaptureManager();
        now.processCount = client.getProcesses().size();
        now.selected = client.getSelectedProcessIdentifier();
        now.iconRevision = client.getIconRevision();
        now.takeState = manager.getTakeState();
        const auto rate = manager.getTakeSampleRate();
        // Whole tenths of a second: 66150 frames at 44100 give 15, or 1.5 s. Rounding down means
        // the elapsed area is repainted about ten times a second during a take rather than on each
        // tick. A rate below 1 gives 0 and avoids the division.
        now.elapsedTenths = rate < 1 ? 0 : manager.getFramesWritten() * 10 / rate;
    }

    return now;
}

void CapturePanelOverlay::refresh()
{
    // Returning here also freezes the countdowns, so a hidden card neither restarts a session nor
    // selects an application.
    if (! isVisible())
        return;

    // The import finished and closed External Record: the card goes with it.
    if (! context.status.externalRecord.externalRecordOpen.load() && host() != nullptr)
    {
        context.status.dialogs.showExternalRecord = false;
        return;
    }

    ++tickCount;
    // Runs before restartWhenLost(), so a retry set up in this tick is first counted down in the
    // next one.
    startRetryWhenDue();
    requestListRefresh();
    autoSelect();
    monitorWaveform->push (readLevel());
    restartWhenLost();

    const auto now = takeSnapshot();

    // An import ends when the busy flag falls from true to false. This has to be tested while last
    // still holds the previous tick's state, and before updateButtons() reads importing.
    if (! now.busy && last.busy)
        importing = false;

    // While only the time advances, repainting its own strip spares the list, the buttons and the
    // rest of the panel.
    if (now.sameExceptElapsed (last))
    {
        if (now.elapsedTenths != last.elapsedTenths)
        {
            last = now;
            repaint (elapsedBounds);
        }

        return;
    }

    last = now;
    layoutSourceList();
    sourceList->repaint();
    updateButtons();
    repaint (panelBounds);
}

void CapturePanelOverlay::requestListRefresh()
{
    // At 30 Hz, every seventh tick asks for the list about four times a second. tickCount restarts
    // at 0 when the card is shown, so the first request comes on the seventh refresh.
    if (auto* h = host(); h != nullptr && tickCount % listRefreshTicks == 0)
        h->getCaptureClient().requestProcessList();
}

// In the first 3 seconds the first application that plays is chosen, unless one already is.
void CapturePanelOverlay::autoSelect()
{
    auto* h = host();

    if (autoSelectLeft <= 0 || h == nullptr)
        return;

    // The countdown also runs while capture is not connected, so a late connection has less time
    // left. The tick that reaches 0 selects nothing.
    if (--autoSelectLeft == 0 || ! context.status.externalRecord.captureConnected.load())
        return;

    auto& client = h->getCaptureClient();

    if (client.getSelectedProcessIdentifier().isNotEmpty())
    {
        // Ending the countdown here keeps a choice already made from being replaced later. The
        // branch below ends it for the same reason.
        autoSelectLeft = 0;
    }
    else if (! client.getProcesses().empty() && client.getProcesses().front().isProducingAudio)
    {
        client.selectProcess (client.getProcesses().front());
        autoSelectLeft = 0;
    }
}

// The loudest sample written to the ring since the last tick.
float CapturePanelOverlay::readLevel()
{
    auto* h = host();

    // With no ring the level is 0, so the strip keeps scrolling and older bars still move out of
    // view.
    if (h == nullptr || ! h->getCaptureManager().hasRing())
        return 0.0f;

    auto& manager = h->getCaptureManager();
    const auto ring = manager.getRing();

    if (ring.capacity == 0 || ring.channels == 0)
        return 0.0f;

    // Acquire ordering keeps the sample reads below from being moved ahead of this load.
    const auto writeIndex = ring.header->writeIndex.load (std::memory_order_acquire);
    // If more than a full ring was written since the last tick, only the newest capacity frames
    // still exist, so the count is capped there.
    const auto frames = std::min (writeIndex - manager.ringReadStart, ring.capacity);
    const auto* data = reinterpret_cast<const float*> (reinterpret_cast<const char*> (ring.header) + ring.dataOffset);
    auto level = 0.0f;

    for (std::uint32_t i = 0; i < frames; ++i)
    {
        // The mask wraps the index and needs a capacity that is a power of two. With capacity 8,
        // writeIndex 10 and ringReadStart 7, the 3 new frames are in slots 7, 0 and 1.
        const auto slot = (writeIndex - frames + i) & (ring.capacity - 1);

        for (std::uint32_t c = 0; c < ring.channels; ++c)
            level = std::max (level, std::abs (data[(size_t) slot * ring.channels + c]));
    }

    // The next tick starts where this one ended. The position is kept in the manager, so a second
    // reader calling this would take frames from the first.
    manager.ringReadStart = writeIndex;
    return juce::jlimit (0.0f, 1.0f, level);
}

// A lost helper is started again, at most once every 2.2 seconds.
void CapturePanelOverlay::restartWhenLost()
{
    // The holdoff of 66 ticks outlasts the retry delay of 36, which leaves a new session about 1
    // second to connect before it can count as lost again.
    if (restartHoldoff >= 1)
    {
        --restartHoldoff;
        return;
    }

    const auto& status = context.status.externalRecord;

    // Codes 0 and 1 do not cause a restart. The cast turns negative codes into very large values,
    // so -1 does cause one.
    if (host() != nullptr && ! status.captureConnected.load() && ! status.captureStarting.load()
        && (unsigned int) status.captureErrorCode.load() >= 2)
    {
        retryCaptureSession();
        restartHoldoff = restartHoldoffTicks;
    }
}

void CapturePanelOverlay::updateButtons()
{
    const auto state = CapturePanelTexts::primaryButton (situation());

    // refresh() and the actions call this often, so the label and the highlight are touched only
    // when they differ, which avoids needless repaints.
    if (primaryButton->text != state.label)
    {
        primaryButton->text = state.label;
        primaryButton->setButtonText (state.label);
        primaryButton->repaint();
    }

    primaryButton->setEnabled (state.enabled);

    if (primaryButton->filled != state.highlighted)
    {
        primaryButton->filled = state.highlighted;
        primaryButton->repaint();
    }

    finishImportButton->setEnabled (context.status.externalRecord.captureTakeHeld.load());
}

//==============================================================================
void CapturePanelOverlay::primaryAction()
{
    const auto s = situation();
    auto* h = host();

    if (s.takeBusy || h == nullptr)
        return;

    // Refused permission takes two presses: the first shows the hint and sets settingsOpened, the
    // next restarts the session. It is tested first, so a refusal outranks both stopping and
    // starting a take.
    if (s.permissionDenied())
    {
        if (settingsOpened)
        {
            retryCaptureSession();
            // Set after the retry so that restartWhenLost() does not end the session again while
            // the new one is still coming up.
            restartHoldoff = restartHoldoffTicks;
        }
        else
        {
            // The sound server grants capture on this system; its settings are the user's own tool.
            setHint ("Allow Tavik Audio Capture to record other applications in the sound settings, then press Restart Audio Capture here.");
            settingsOpened = true;
        }
    }
    else if (s.recording())
    {
        h->getCaptureManager().requestStop();
    }
    else if (s.hasSelection)
    {
        h->getCaptureManager().startTake();

        // A take state still at 0 right after the call means that no take began, so the hint says
        // why nothing changed.
        if (h->getCaptureManager().getTakeState() == 0)
            setHint (CapturePanelTexts::notReadyHint);
    }

    updateButtons();
    repaint (panelBounds);
}

void CapturePanelOverlay::closeAction()
{
    // Both flags are cleared before the session ends, and this happens even when there is no host.
    context.status.externalRecord.externalRecordOpen = false;
    context.status.dialogs.showExternalRecord = false;

    if (auto* h = host())
        h->endCaptureSession();
}

void CapturePanelOverlay::finishImport()
{
    // Stays set until refresh() sees the busy flag fall, or until the card is shown again.
    importing = true;

    if (auto* h = host())
        h->importPendingTake (juce::jlimit (0, 8, context.session.activePage.load() - 1));

    updateButtons();
    repaint (panelBounds);
}

// Only ends the session and sets the countdown; startRetryWhenDue() does the starting. Calling it
// again while a retry waits begins the delay afresh.
void CapturePanelOverlay::retryCaptureSession()
{
    if (auto* h = host())
        h->endCaptureSession();

    // The restart waits for the old session's end, counted in refreshes: a closed or hidden card
    // starts nothing.
    retryStartLeft = retryDelayTicks;
}

void CapturePanelOverlay::startRetryWhenDue()
{
    // Fires once, on the step from 1 to 0. At 0 the first test returns, so an idle countdown never
    // goes negative.
    if (retryStartLeft < 1 || --retryStartLeft > 0)
        return;

    if (auto* h = host())
        h->startCaptureSession();
}

void CapturePanelOverlay::setHint (const juce::String& text)
{
    context.hint().set (text);
}

//==============================================================================
void CapturePanelOverlay::paint (juce::Graphics& g)
{
    // The backdrop is translucent and covers the whole overlay, which is why the component is not
    // opaque: what lies behind it must be painted first.
    g.fillAll (backdrop);

    const auto panel = panelBounds.toFloat();
    g.setColour (panelFill);
    g.fillRoundedRectangle (panel, 6.0f);
    g.setColour (panelOutline);
    g.drawRoundedRectangle (panel, 6.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (panelFont.withHeight (18.0f).withKerningFactor (0.04f));
    g.drawText ("External Record", titleBounds, juce::Justification::centredLeft, true);

    const auto cross = closeIconBounds.toFloat();
    g.setColour (closeHovered ? UiPalette::gold : closeIdle);
    g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 1.6f);
    g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 1.6f);

    paintStatus (g);

    g.setColour (labelColour);
    g.setFont (panelFont.withHeight (11.0f).withKerningFactor (0.1f));
    g.drawText ("APPLICATIONS", applicationsLabelBounds, juce::Justification::centredLeft, true);
    g.drawText ("MONITOR", monitorLabelBounds, juce::Justification::centredLeft, true);

    paintElapsed (g);
}

void CapturePanelOverlay::paintStatus (juce::Graphics& g)
{
    const auto s = situation();
    g.setColour (CapturePanelTexts::statusIsAlarm (s) ? UiPalette::chopRed : statusColour);
    g.setFont (panelFont.withHeight (13.0f));
    g.drawFittedText (CapturePanelTexts::statusLine (s), statusBounds, juce::Justification::topLeft, 2);
}

void CapturePanelOverlay::paintElapsed (juce::Graphics& g)
{
    const auto s = situation();

    // The time is shown during a take and for a finished one that is still held, otherwise the
    // strip stays empty.
    if (! s.recording() && ! s.takeReady)
        return;

    auto* h = host();
    const auto text = CapturePanelTexts::elapsed (h != nullptr ? h->getCaptureManager().getFramesWritten() : 0,
                                                  h != nullptr ? h->getCaptureManager().getTakeSampleRate() : 0);
    const juce::Font font = panelFont.withHeight (13.0f);
    g.setFont (font);
    g.setColour (elapsedColour);
    g.drawText (text, elapsedBounds, juce::Justification::centredRight, false);

    // The dot sits left of the right-aligned text: 17 pixels back less its width of 9 leaves a gap
    // of 8. With a right edge of 504 and text 40 wide, it spans 447 to 456 and the text starts at
    // 464.
    const auto dot = juce::Rectangle<float> ((float) elapsedBounds.getRight() - font.getStringWidthFloat (text) - 17.0f,
                                             (float) elapsedBounds.getCentreY() - 4.5f, 9.0f, 9.0f);
    g.setColour (UiPalette::chopRed);

    // A filled dot marks a running take, an outlined one a take waiting to be imported.
    if (s.recording())
        g.fillEllipse (dot);
    else
        g.drawEllipse (dot, 1.4f);
}
