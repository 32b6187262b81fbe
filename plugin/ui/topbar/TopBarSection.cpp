/*
 * Lays out, paints and drives the top bar: page tabs, arrows, icon buttons, stop control and
 * metronome strip. State is polled: refresh() runs on each tick, compares the shared flags and the
 * engine's frame with cached copies, and updates or repaints only what differs. Clicks mostly
 * raise flags or call commands, and the next refresh shows the result. tabWindowIndex names the
 * one track tab on show, and updateTabWindow() and resized() must follow a change to it. The
 * constructor builds the children before the first layout, because resized() dereferences them.
 */
#include "TopBarSection.h"

#include "PageTabComponent.h"
#include "TopBarHints.h"
#include "TopBarRules.h"
#include "TrackTabMenu.h"

#include "record/ExternalRecordHost.h"
#include "state/ProjectCommands.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/UiPalette.h"

#include <cmath>

namespace
{
    constexpr float disabledAlpha = 0.35f;
    constexpr float otherPageAlpha = 0.55f;
    constexpr int levelBars = 34;
    const juce::Colour groupColour { 0xfff2e9d8 };

    juce::Font fontOf (EmbeddedTypeface which)
    {
        return EmbeddedTypefaces::options (which).withHeight (14.0f).toFont();
    }

    juce::Font labelFont (const juce::Font& bold)
    {
        return bold.withHeight (11.0f).withExtraKerningFactor (0.08f);
    }

    juce::uint8 alphaByte (float alpha)
    {
        // Rounds and clamps before the cast, so a value outside 0 to 1 cannot wrap round in the
        // byte. For example 0.85 * 0.35 gives 75.86, stored as 76.
        return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt (alpha * 255.0f));
    }

    // A rectangle drawn on whole pixels: moved by half a pixel and a pixel smaller.
    juce::Rectangle<float> onPixels (juce::Rectangle<float> r)
    {
        // A one-pixel stroke is centred on its path, so the half-pixel shift makes it fill whole
        // pixels. An area from 10 to 50 gets a path from 10.5 to 49.5, and its stroke covers 10 to
        // 50.
        return { r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (r.getWidth() - 1.0f, 0.0f), juce::jmax (r.getHeight() - 1.0f, 0.0f) };
    }
}

TopBarSection::TopBarSection (const ViewContext& viewContext)
    : context (viewContext),
      standalone (viewContext.status.isStandalone.load()),
      icons (standalone),
      regularFont (fontOf (EmbeddedTypeface::sofiaSansRegular)),
      lightFont (fontOf (EmbeddedTypeface::sofiaSansLight)),
      boldFont (fontOf (EmbeddedTypeface::sofiaSansBold)),
      shownStopKey (viewContext.session.stopKey.key.load())
{
    setName ("topBarSection");
    setComponentID ("topBarSection");
    setOpaque (false);
    // Starts from -1 so that a track whose generation is 0 or more counts as changed on the first
    // refresh, even if its other cached values happen to match.
    cachedAudioGeneration.fill (-1);

    buildTabs();
    createIconButtons();
    updateTabWindow();
    refresh();
    // Subscribed last, after a first refresh by hand, so the callback finds the children built and
    // the caches filled.
    ticks = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });
}

TopBarSection::~TopBarSection()
{
    // The tick callback holds a bare this pointer, so the subscription is dropped before the tabs
    // and buttons it uses are destroyed.
    ticks.reset();
}

TopBarSection::PageTabComponent& TopBarSection::getTab (int page) const noexcept
{
    // Pages count from 1 for tracks and 0 is REC, so page 3 is trackTabs[2]. A negative page also
    // gives the REC tab.
    return page <= 0 ? *recTab : *trackTabs[(size_t) SessionModel::clampTrack (page - 1)];
}

//==============================================================================
void TopBarSection::buildTabs()
{
    for (int t = 0; t < numTracks; ++t)
    {
        // The tab gets its page number, t + 1, while its component ID keeps the track index t.
        trackTabs[(size_t) t] = std::make_unique<PageTabComponent> (*this, t + 1);
        trackTabs[(size_t) t]->setComponentID ("trackPageTab" + juce::String (t));
        addAndMakeVisible (*trackTabs[(size_t) t]);
    }

    recTab = std::make_unique<PageTabComponent> (*this, 0);
    recTab->setComponentID ("recPageTab");
    addAndMakeVisible (*recTab);
}

std::unique_ptr<SvgButton> TopBarSection::makeCommandButton (const juce::String& name, const juce::String& id, const TopBarIcons::Command& icon,
                                                             std::function<void()> click, std::function<juce::String()> hover)
{
    auto button = std::make_unique<SvgButton> (name, juce::String(), *icon.normal, regularFont, juce::Colours::white,
                                               14.0f, 0.0f, 0.0f, 0.0f, false, std::move (click));
    button->setComponentID (id);
    button->setImages (*icon.normal, icon.hover.get());
    button->centreDrawable = true;
    // The hint is passed as a function and called when the pointer enters, so the text reflects
    // the flags at that moment and not those at construction.
    button->onMouseEnter = [this, hover = std::move (hover)] { context.hint().set (hover()); };
    button->onMouseExit = [this] { context.hint().set ({}); };
    addAndMakeVisible (*button);
    return button;
}

std::unique_ptr<SvgButton> TopBarSection::makeArrowButton (const juce::String& name, const juce::String& id, const TopBarIcons::Arrow& icon, int delta)
{
    auto button = std::make_unique<SvgButton> (name, juce::String(), *icon.normal, regularFont, juce::Colours::white,
                                               14.0f, 0.0f, 0.0f, 0.0f, false, [this, delta] { stepTab (delta); });
    button->setComponentID (id);
    button->centreDrawable = true;
    // Reads tabWindowIndex and recPageShown on entry, so one callback stays right as the window
    // moves.
    button->onMouseEnter = [this, delta] { context.hint().set (TopBarHints::tabStep (context, tabWindowIndex, delta, recPageShown)); };
    button->onMouseExit = [this] { context.hint().set ({}); };
    addAndMakeVisible (*button);
    return button;
}

// The buttons' callbacks are the bar's own members: the buttons go with the bar.
void TopBarSection::createIconButtons()
{
    prevButton = makeArrowButton ("TabWindowPrevButton", "tabPrevButton", icons.previous, -1);
    nextButton = makeArrowButton ("TabWindowNextButton", "tabNextButton", icons.next, +1);

    settingsButton = makeCommandButton ("SettingsGearButton", "settingsGearButton", icons.settings,
                                        [this] { context.status.dialogs.showSamplerSettings = true; },
                                        [this] { return TopBarHints::settings (context); });
    captureButton = makeCommandButton ("CaptureButton", "captureButton", icons.capture,
                                       [this] { clickCapture(); }, [this] { return TopBarHints::capture (context); });
    importButton = makeCommandButton ("ImportFolderButton", "importFolderButton", icons.import,
                                      [this] { if (onImport != nullptr) onImport(); },
                                      [this] { return TopBarHints::import (context); });
    exportButton = makeCommandButton ("ExportIconButton", "exportButton", icons.exportAudio,
                                      [this] { clickExport(); }, [this] { return TopBarHints::exportAudio (context); });

    // In a plugin host these two buttons stay null, which is why the loops over buttons test for
    // it. The same flag was given to icons, so the drawables dereferenced here exist.
    if (standalone)
    {
        saveButton = makeCommandButton ("SaveProjectButton", {}, icons.save, [this] { clickSave(); },
                                        [this] { return TopBarHints::save (context); });
        projectsButton = makeCommandButton ("ProjectsButton", {}, icons.projects, [this] { clickProjects(); },
                                            [this] { return TopBarHints::projects (context); });
    }

    // Runs before the stop button exists. setTrackPageMode() tests for that and skips resized(),
    // which would otherwise dereference the missing stop button and metronome.
    setTrackPageMode (context.session.activePage.load() != 0);

    stopButton = std::make_unique<SvgButton> ("PauseButton", juce::String(), *icons.stopEnabled, regularFont, juce::Colours::white,
                                              14.0f, 0.0f, 0.0f, 3.0f, false, [this] { clickStop(); });
    stopButton->setComponentID ("stopButton");
    stopButton->onMouseEnter = [this] { enterStopArea(); };
    stopButton->onMouseExit = [this] { leaveStopArea(); };
    addAndMakeVisible (*stopButton);

    // The hotspot covers the key label beside the button and shares its three handlers, so label
    // and button act as one control.
    stopHotspot = std::make_unique<TransparentHotspot>();
    stopHotspot->onClick = [this] { clickStop(); };
    stopHotspot->onMouseEnter = [this] { enterStopArea(); };
    stopHotspot->onMouseExit = [this] { leaveStopArea(); };
    addAndMakeVisible (*stopHotspot);

    // The metronome and drum strip widens for 32 steps; the bar then places it again.
    metronome = std::make_unique<MetronomeWidget> (context, regularFont, boldFont);
    metronome->onLayoutChanged = [this] { resized(); repaint(); };
    addAndMakeVisible (*metronome);
}

//==============================================================================
void TopBarSection::stepTab (int delta)
{
    // Clamped so that a step past either end changes nothing. From index 2 with delta +1 the
    // target is 3, which is page 4 because page 0 is REC.
    const auto target = juce::jlimit (0, numTracks - 1, tabWindowIndex + delta);

    if (target == tabWindowIndex)
        return;

    context.commands.pages.setActivePage (target + 1);
    // Updates the bar now instead of waiting for the next tick.
    refresh();
}

void TopBarSection::clickCapture()
{
    auto& capture = context.status.externalRecord;

    auto* host = context.editor.getExternalRecordHost();

    if (capture.externalRecordOpen.load())
    {
        // Both flags are lowered before the host ends its session, so code that reads them during
        // that call already sees External Record as closed.
        capture.externalRecordOpen = false;
        context.status.dialogs.showExternalRecord = false;

        if (host != nullptr)
            host->endCaptureSession();
    }
    else if (TopBarRules::isCaptureAvailable (context))
    {
        // An empty string means no refusal. A missing host gives one too, so the dialog is
        // requested in that case as well; otherwise the host's own words go to the information
        // bar.
        const auto refusal = host != nullptr ? host->startCaptureSession() : juce::String();

        if (refusal.isEmpty())
            context.status.dialogs.showExternalRecord = true;
        else
            context.hint().setStatus (refusal);
    }
    else
    {
        context.hint().setStatus (TopBarHints::capture (context));
    }

    // Loads the flag again instead of assuming a result, since a refused start leaves the globe as
    // it was.
    refreshCaptureIcon (capture.externalRecordOpen.load());
}

void TopBarSection::clickExport()
{
    // The button is disabled only when a refresh notices External Record, so a click that arrives
    // between ticks has to be refused here.
    if (context.status.externalRecord.externalRecordOpen.load())
        context.hint().setStatus (TopBarHints::closeToExport);
    else
        context.status.dialogs.exportAudio = true;
}

void TopBarSection::clickSave()
{
    if (context.status.externalRecord.externalRecordOpen.load())
    {
        context.hint().setStatus (TopBarHints::closeToSave);
        return;
    }

    // The project commands report the outcome in the information bar themselves.
    if (auto* projects = context.editor.getProjectCommands())
        projects->saveProject();
}

void TopBarSection::clickProjects()
{
    if (context.status.externalRecord.externalRecordOpen.load())
        context.hint().setStatus (TopBarHints::closeToManageProjects);
    else if (context.status.isStandalone.load())
        context.status.projects.cardRequested = true;
}

void TopBarSection::clickStop()
{
    // Asked again at the click, because the control's disabled look dates from the last refresh
    // and a gated chop may have started since.
    if (TopBarRules::isGateBlocked (context))
        return;

    context.status.playbackStopped = true;
    context.status.trackVoiceStatus.stopRequest = true;
}

void TopBarSection::enterStopArea()
{
    // Moving between label and button leaves one component and enters the other, so the hint is
    // cleared and then set again. The flag limits repaints to real changes of the highlight.
    context.hint().set (TopBarHints::stop (context));

    if (! stopAreaHovered)
    {
        stopAreaHovered = true;
        repaintStopArea();
    }
}

void TopBarSection::leaveStopArea()
{
    context.hint().set ({});

    if (stopAreaHovered)
    {
        stopAreaHovered = false;
        repaintStopArea();
    }
}

void TopBarSection::repaintStopArea()
{
    // The area has fractional edges when the label width does, so it is widened to whole pixels
    // plus one for the soft rim, then cut to the bar.
    repaint (stopArea.getSmallestIntegerContainer().expanded (1).getIntersection (getLocalBounds()));
}

void TopBarSection::showTrackTabMenuForTrack (int track)
{
    const auto t = SessionModel::clampTrack (track);
    TrackTabMenu::show (*trackTabs[(size_t) t], menuLook, TrackTabMenu::itemsFor (context, t),
                        [safe = juce::Component::SafePointer<TopBarSection> (this), t] (int id)
                        {
                            // The menu answers later, when the bar may be gone, hence the safe
                            // pointer. An id of 0 means it was dismissed. t is captured by value,
                            // so the choice applies to the track clicked even if another tab is
                            // showing by then.
                            if (safe != nullptr && id != 0)
                                TrackTabMenu::choose (safe->context, t, id);
                        });
}

//==============================================================================
void TopBarSection::resized()
{
    const auto w = getWidth(), h = getHeight();

    // The stop control at the right edge: the key's label, then the button.
    const auto labelWidth = labelFont (boldFont).getStringWidthFloat (TopBarRules::stopKeyLabel (shownStopKey));
    // The 58 pixels hold 8 before the label area, 8 spare within it, 8 after it, the 26-pixel
    // button and 8 to its right. The stop area comes first because its left edge bounds the free
    // span used below.
    const auto stopWidth = (float) juce::roundToInt (labelWidth + 58.0f);
    stopArea = { (float) w - stopWidth - 20.0f, (float) ((h - 32) / 2), stopWidth, 32.0f };
    const auto stopX = (int) (stopArea.getX() + stopWidth) - 34;
    stopButton->setBounds (stopX, (h - 26) / 2, 26, 26);
    const auto labelSpan = stopX - (int) stopArea.getX();
    stopLabelArea = { (float) ((int) stopArea.getX() + 8), (float) (int) stopArea.getY(), (float) juce::jmax (labelSpan - 16, 0), 32.0f };
    stopHotspot->setBounds ((int) stopArea.getX(), (int) stopArea.getY(), juce::jmax (labelSpan, 0), 32);

    // The tab cluster in the middle: REC, then the tab window between its arrows.
    const auto j0 = (w - 256) / 2;
    // The window is 256 wide: arrow 22, gap 6, tab 200, gap 6, arrow 22. In a bar 1256 wide j0 is
    // 500, so REC spans 414 to 480, the tab 528 to 728, and clusterEnd finishes at 756.
    recTab->setBounds (j0 - 86, 8, 66, 48);
    prevButton->setBounds (j0, 21, 22, 22);
    auto clusterEnd = j0 + 28;
    // Only the shown tab is placed. The hidden ones keep old bounds until updateTabWindow() shows
    // them and lays out again.
    trackTabs[(size_t) tabWindowIndex]->setBounds (clusterEnd, 8, 200, 48);
    nextButton->setBounds (clusterEnd + 206, 21, 22, 22);
    clusterEnd += 228;
    const auto freeSpan = (int) stopArea.getX() - clusterEnd;

    // The button groups, centred in the free span.
    const std::array<std::array<SvgButton*, 2>, 3> groups { { { projectsButton.get(), saveButton.get() },
                                                              { importButton.get(), captureButton.get() },
                                                              { exportButton.get(), settingsButton.get() } } };
    const auto groupWidth = [] (const std::array<SvgButton*, 2>& group)
    {
        const auto n = (group[0] != nullptr ? 1 : 0) + (group[1] != nullptr ? 1 : 0);
        // Each button takes 20 pixels, with 20 between two and 15 at the ends: 90 for a pair and
        // 50 for one. A group with no buttons takes no room, not even a gap.
        return n == 0 ? 0 : n * 40 + 10;
    };

    int total = 0;

    // Three pairs make 3 * 90 plus two gaps of 10, or 290; without the project pair it is 190.
    for (const auto& group : groups)
        if (const auto gw = groupWidth (group); gw > 0)
            total += (total > 0 ? 10 : 0) + gw;

    // When the groups are wider than the span the offset turns negative, and the maximum keeps
    // them from sliding left over the next arrow.
    auto x = juce::jmax (clusterEnd, clusterEnd + (freeSpan - total) / 2);
    const auto y = (h - 32) / 2;

    for (size_t i = 0; i < groups.size(); ++i)
    {
        const auto gw = groupWidth (groups[i]);

        if (gw == 0)
        {
            // An empty area tells paint() to draw no frame here, and clears one left from an
            // earlier layout.
            groupAreas[i] = {};
            continue;
        }

        groupAreas[i] = juce::Rectangle<int> (x, y, gw, 32).toFloat();

        if (groups[i][0] != nullptr)
            groups[i][0]->setBounds (x + 15, y + 6, 20, 20);

        if (groups[i][1] != nullptr)
            groups[i][1]->setBounds (groups[i][0] != nullptr ? x + 55 : x + 15, y + 6, 20, 20);

        x += gw + 10;
    }

    // The metronome strip: at the left edge on track pages, centred in the free span otherwise.
    const auto stripWidth = metronome->getPreferredWidth();
    constexpr int stripHeight = MetronomeWidget::stripHeight;
    // Puts the strip's bottom at the bar's bottom, but no lower than 63. In a bar shorter than the
    // strip the top stays at 0 instead of going negative.
    const auto stripY = juce::jmin (juce::jmax (h, stripHeight), 63) - stripHeight;
    const auto stripX = trackPageMode ? 20 : juce::jmax (clusterEnd, clusterEnd + (freeSpan - stripWidth) / 2);
    metronome->setBounds (stripX, stripY, stripWidth, stripHeight);
}

void TopBarSection::paint (juce::Graphics& g)
{
    // The logo starts at x = 20, where track pages put the metronome strip, so only one of them
    // may appear there.
    if (! trackPageMode && icons.logo != nullptr)
        icons.logo->drawWithin (g, { 20.0f, 22.0f, 156.0f, 23.0f }, juce::RectanglePlacement::centred, 1.0f);

    if (trackPageMode)
    {
        for (const auto& area : groupAreas)
        {
            if (area.isEmpty())
                continue;

            g.setColour (groupColour.withAlpha ((juce::uint8) 0x0a));
            g.fillRoundedRectangle (onPixels (area), 6.0f);
            g.setColour (groupColour.withAlpha ((juce::uint8) 0x38));
            g.drawRoundedRectangle (onPixels (area), 6.0f, 1.0f);
        }
    }

    if (stopArea.isEmpty())
        return;

    // One factor dims fill, outline and text together, so the blocked control keeps its
    // proportions of light: the resting outline goes from 0.85 to about 0.30.
    const auto dim = stopDisabled ? disabledAlpha : 1.0f;
    g.setColour (UiPalette::gold.withAlpha (alphaByte ((stopAreaHovered ? 0.38f : 0.15f) * dim)));
    g.fillRoundedRectangle (onPixels (stopArea), 6.0f);
    g.setColour (UiPalette::gold.withAlpha (alphaByte ((stopAreaHovered ? 1.0f : 0.85f) * dim)));
    g.drawRoundedRectangle (onPixels (stopArea), 6.0f, 1.0f);

    g.setColour (UiPalette::gold.withAlpha (alphaByte (dim)));
    g.setFont (labelFont (boldFont));
    g.drawText (TopBarRules::stopKeyLabel (shownStopKey), stopLabelArea, juce::Justification::centred, false);
}

//==============================================================================
void TopBarSection::refresh()
{
    const auto externalRecord = context.status.externalRecord.externalRecordOpen.load();

    // Runs through numTracks inclusive, since page 0 is REC. The disabled flags must be written
    // before refreshTabs(), which works out each tab's alpha from them.
    for (int page = 0; page <= numTracks; ++page)
    {
        auto& tab = getTab (page);

        if (tab.isDisabled == externalRecord)
            continue;

        tab.isDisabled = externalRecord;
        tab.repaint();

        if (externalRecord && tab.isHovered)
            tab.setMouseCursor (juce::MouseCursor::NormalCursor);
    }

    setExternalRecordMode (externalRecord);
    refreshSaveBlock();
    refreshCaptureIcon (externalRecord);

    const auto page = context.session.activePage.load();
    refreshTabs (page);

    if (page != lastActivePage)
    {
        lastActivePage = page;

        // On REC the index is left alone, so the window still shows the track last visited.
        if (page > 0)
            tabWindowIndex = SessionModel::clampTrack (page - 1);

        recPageShown = page == 0;
        updateTabWindow();
    }

    if (const auto stopKey = context.session.stopKey.key.load(); stopKey != shownStopKey)
    {
        shownStopKey = stopKey;
        // The label's width sets the stop area, and with it the free span that the button groups
        // and the strip are centred in.
        resized();
        repaint();
    }

    setTrackPageMode (page != 0);

    for (int t = 0; t < numTracks; ++t)
        refreshTrackTab (t);

    const auto& jobs = context.status.jobs;
    // These copies are taken after the track loop, because refreshLevels() compares them with the
    // live flags to notice that a job has ended. Taken earlier, they would already match and hide
    // that moment.
    cachedImportingTrack = jobs.importTrack.load();
    cachedDuplicateRunning = jobs.trackDuplicateRunning.load();
    cachedClearRunning = jobs.trackClearRunning.load();

    refreshStopState();
}

void TopBarSection::refreshTabs (int page)
{
    for (int p = 0; p <= numTracks; ++p)
    {
        auto& tab = getTab (p);
        const auto current = page == p;

        if (tab.isCurrent != current)
        {
            tab.isCurrent = current;
            tab.repaint();
        }

        // Called even when the current tab is unchanged, because External Record alone can alter
        // the alpha.
        applyRestingAlpha (tab);
    }
}

void TopBarSection::applyRestingAlpha (PageTabComponent& tab)
{
    // Disabled outranks current, so with External Record open even the shown page's tab drops to
    // 0.35.
    const auto resting = tab.isDisabled ? disabledAlpha : tab.isCurrent ? 1.0f : otherPageAlpha;

    if (std::abs (resting - tab.restingAlpha) < 0.001f)
        return;

    tab.restingAlpha = resting;

    // A hovered tab keeps the alpha it has now; only restingAlpha records the new value.
    if (! tab.isHovered)
        tab.setAlpha (resting);
}

void TopBarSection::setButtonDisabled (SvgButton& button, bool isDisabled)
{
    button.disabled = isDisabled;
    button.setEnabled (! isDisabled);
    button.setMouseCursor (isDisabled ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    button.repaint();
    button.setAlpha (isDisabled ? disabledAlpha : 1.0f);
}

void TopBarSection::refreshSaveBlock()
{
    const auto blocked = TopBarRules::isSaveBlocked (context);

    // The button is null in a plugin host. Comparing with the last state also avoids a repaint on
    // each tick.
    if (saveButton == nullptr || blocked == saveDisabled)
        return;

    saveDisabled = blocked;
    setButtonDisabled (*saveButton, blocked);
}

// The globe shows peach while External Record is open. Where capture is not available on this
// system the button is dimmed, and its hint and click say why.
void TopBarSection::refreshCaptureIcon (bool open)
{
    if (open != captureIconOpen)
    {
        captureIconOpen = open;
        captureButton->setImages (open ? *icons.captureOpen : *icons.capture.normal, icons.capture.hover.get());
    }

    const auto usable = open || TopBarRules::isCaptureAvailable (context);

    if (usable != captureUsable)
    {
        captureUsable = usable;
        // Only the alpha changes. Disabling the button as well would stop the click that explains
        // why capture is unavailable.
        captureButton->setAlpha (usable ? 1.0f : disabledAlpha);
    }
}

void TopBarSection::setExternalRecordMode (bool on)
{
    if (on == externalRecordMode)
        return;

    externalRecordMode = on;

    // Two buttons are left out on purpose. Capture must stay live because it is what closes
    // External Record, and save belongs to refreshSaveBlock(), whose rule also covers import and
    // export jobs.
    for (auto* button : { settingsButton.get(), importButton.get(), exportButton.get(), projectsButton.get() })
        if (button != nullptr)
            setButtonDisabled (*button, on);

    prevButton->setAlpha (on ? disabledAlpha : 1.0f);
    nextButton->setAlpha (on ? disabledAlpha : 1.0f);
    updateTabWindow();
}

void TopBarSection::updateTabWindow()
{
    for (int t = 0; t < numTracks; ++t)
        trackTabs[(size_t) t]->setVisible (t == tabWindowIndex);

    recTab->setVisible (true);

    const auto block = [this] (SvgButton& arrow, const TopBarIcons::Arrow& icon, bool blocked)
    {
        arrow.setVisible (true);
        arrow.disabled = blocked;
        arrow.setEnabled (! blocked);
        // A blocked arrow gets no hover image, so it stays grey under the pointer.
        arrow.setImages (blocked ? *icon.blocked : *icon.normal, blocked ? nullptr : icon.hover.get());
        arrow.handCursor = ! blocked;
        arrow.setMouseCursor (blocked ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
        arrow.repaint();
    };

    // An arrow is blocked at its own end of the row: previous at index 0, next at numTracks - 1.
    // Both are blocked on the REC page and during External Record.
    block (*prevButton, icons.previous, tabWindowIndex < 1 || externalRecordMode || recPageShown);
    block (*nextButton, icons.next, tabWindowIndex > numTracks - 2 || externalRecordMode || recPageShown);
    // The tab just made visible may never have been given bounds, so a layout has to follow.
    resized();
}

void TopBarSection::setTrackPageMode (bool on)
{
    if (on == trackPageMode)
        return;

    trackPageMode = on;

    for (auto* button : { settingsButton.get(), captureButton.get(), importButton.get(), exportButton.get(), saveButton.get(), projectsButton.get() })
        if (button != nullptr)
            button->setVisible (on);

    // The strip changes place between the two modes, so the bar is laid out again.
    if (stopButton != nullptr)
        resized();

    repaint();
}

void TopBarSection::refreshTrackTab (int track)
{
    auto& tab = *trackTabs[(size_t) track];
    const auto empty = ! TopBarRules::trackHasAudio (context, track);

    if (empty != tab.isEmpty)
    {
        tab.isEmpty = empty;
        tab.repaint();
    }


    // The texts are worked out on each poll, but a repaint is asked for only when one differs from
    // what the tab holds.
    const auto setText = [&tab] (juce::String& field, const juce::String& text)
    {
        if (field != text)
        {
            field = text;
            tab.repaint();
        }
    };

    setText (tab.nameText, empty ? juce::String() : ProjectCommands::getTrackDisplayName (context.session, track));
    setText (tab.infoText, empty ? juce::String() : TopBarRules::trackInfoText (context, track));
    refreshLevels (track);
}

// The outline is rebuilt only when what it shows changed, and never while a duplicate, a clear or
// an import runs: a change meanwhile is taken on the first poll after it ends.
void TopBarSection::refreshLevels (int track)
{
    const auto t = (size_t) track;
    const auto& record = context.session.getTrack (track);
    const auto& jobs = context.status.jobs;
    const auto hasAudio = TopBarRules::trackHasAudio (context, track);
    const auto reversed = record.reverse.isReversed.load();
    const auto importPath = record.lastImportPath.get();
    const auto generation = (int) context.frame.audioGeneration[t];
    const auto duplicating = jobs.trackDuplicateRunning.load();
    const auto clearing = jobs.trackClearRunning.load();
    const auto importing = jobs.importTrack.load();

    const auto changed = hasAudio != cachedHasAudio[t] || reversed != cachedReversed[t]
                      || importPath != cachedImportPath[t] || generation != cachedAudioGeneration[t];
    // Each test catches the poll on which a job is first seen to have ended. If the last poll saw
    // an import into track 2 and importTrack is now -1, track 2 counts as finished and is rebuilt
    // even though no cached value differs.
    const auto finished = (cachedDuplicateRunning && ! duplicating) || (cachedClearRunning && ! clearing)
                       || (cachedImportingTrack == track && importing != track);

    // importTrack is -1 when no import runs, so an import into one track holds back the outlines
    // of the others too.
    if (! (changed || finished) || duplicating || clearing || importing != -1)
        return;

    // Stored only after the test above has passed. Storing them before it would mark a change as
    // handled while a job was still holding the rebuild back.
    cachedHasAudio[t] = hasAudio;
    cachedReversed[t] = reversed;
    cachedImportPath[t] = importPath;
    cachedAudioGeneration[t] = generation;
    auto& tab = *trackTabs[t];

    if (! hasAudio)
    {
        if (! tab.levels.empty())
        {
            tab.levels.clear();
            tab.repaint();
        }

        return;
    }

    ++levelRebuilds[t];
    std::vector<float> levels;
    levels.reserve (levelBars);

    // Each bar shows the larger swing from zero: a minimum of -0.8 with a maximum of 0.5 gives
    // 0.8.
    for (const auto& peak : context.peaks.rangePeaks (track, levelBars, 0.0f, 100.0f))
        levels.push_back (juce::jmax (std::abs (peak.min), std::abs (peak.max)));

    // A rebuild may give the same bars, in which case the tab is left unpainted.
    if (levels != tab.levels)
    {
        tab.levels = std::move (levels);
        tab.repaint();
    }
}

void TopBarSection::refreshStopState()
{
    const auto stopped = context.status.playbackStopped.load();
    const auto playing = context.frame.nowPlayingTrack >= 0;
    const auto gateBlocked = TopBarRules::isGateBlocked (context);

    // stopStateKnown is false until the first pass, which makes that pass set the button whatever
    // the cached values hold.
    if (stopStateKnown && stopped == cachedStopped && playing == cachedPlaying && gateBlocked == cachedGateBlocked)
        return;

    const auto wasKnown = stopStateKnown;
    stopStateKnown = true;
    cachedStopped = stopped;
    cachedPlaying = playing;
    cachedGateBlocked = gateBlocked;

    // A raised stop flag is not enough to block: while a track still plays the control stays live.
    // It is blocked when playback is stopped with nothing playing, or when a gated chop holds it.
    const auto blocked = (stopped && ! playing) || gateBlocked;

    // The inputs can change without changing the outcome, so the images and cursors are left alone
    // then.
    if (wasKnown && blocked == stopDisabled)
        return;

    stopButton->disabled = blocked;
    stopButton->setEnabled (! blocked);
    stopButton->setImages (blocked ? *icons.stopDisabled : *icons.stopEnabled, nullptr);
    stopButton->handCursor = ! blocked;
    stopButton->setMouseCursor (blocked ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    stopDisabled = blocked;

    // Drops the highlight here, because the hotspot stops taking the mouse just below and the
    // blocked control should not stay lit.
    if (blocked)
        stopAreaHovered = false;

    stopHotspot->setInterceptsMouseClicks (! blocked, false);
    stopHotspot->setMouseCursor (blocked ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    repaintStopArea();
}
