/*
 * Builds the page's bands and buttons once, then keeps them matched to the session by polling. The
 * tick compares the saved-chop counts, switches, stop key and bank with the values last shown and
 * updates the components where one differs. Switch and bank clicks go out as commands, and the
 * result is read back instead of assumed. The layout and the empty-page text both depend on
 * savedChopCounts, so it has to be updated before either is renewed.
 */
#include "PerformanceSection.h"

#include "ui/pool/ChopPoolStrip.h"
#include "ui/widgets/UiPalette.h"

#include "core/ApplicationPaths.h"

namespace
{
    using Button = PerformanceLayout::Button;

    const juce::Colour toggleColour { 0xff8a8a92 };

    juce::String onOff (bool on, const char* whenOn, const char* whenOff) { return on ? whenOn : whenOff; }
}

const juce::String PerformanceSection::emptyPageText { "No saved chops yet (right-click a chop on its track page to save one)" };

PerformanceSection::PerformanceSection (const ViewContext& viewContext)
    : context (viewContext), standalone (viewContext.status.isStandalone.load())
{
    setComponentID ("performanceSection");
    // The section itself lets clicks through to what lies behind it, while its bands and buttons
    // still receive theirs.
    setInterceptsMouseClicks (false, true);
    // -1 differs from a real count of 0 as well, so the first refresh lays the page out even when
    // no track has saved chops. Until then shownTrackCount gives 0.
    savedChopCounts.fill (-1);

    for (int t = 0; t < numTracks; ++t)
    {
        auto strip = std::make_unique<ChopPoolStrip> (context, t, true);
        // The pointer turns null when the section is deleted, so a strip callback that arrives
        // later does nothing. The section's own callbacks are looked up at call time, so the owner
        // can fill them after construction.
        juce::Component::SafePointer<PerformanceSection> self (this);
        strip->onTileHoverChanged = [self] (int track, int index, bool entered)
        {
            if (self != nullptr && self->onTileHover != nullptr)
                self->onTileHover (track, index, entered);
        };
        strip->onGoToSavedChop = [self] (int track, int index)
        {
            if (self != nullptr && self->onOpenSavedChop != nullptr)
                self->onOpenSavedChop (track, index);
        };
        addAndMakeVisible (*strip);
        trackStrips[(size_t) t] = std::move (strip);
    }

    // The buttons must exist before the next two calls, which dereference them to set their first
    // state. The subscription comes last so that a tick finds everything built.
    createButtons();
    updateBankControls();
    mirrorToggles();
    ticks = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });
}

PerformanceSection::~PerformanceSection()
{
    // Ticks stop first, because refresh uses the buttons and strips that are deleted next.
    ticks.reset();

    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        it->reset();

    for (auto it = trackStrips.rbegin(); it != trackStrips.rend(); ++it)
        it->reset();
}

//==============================================================================
TavikControlButton& PerformanceSection::makeButton (Button which, const juce::String& text, const juce::String& id)
{
    // The fill and text colours change places between the normal and the down look. Callers may
    // adjust the returned button further; the reference stays valid because the array owns the
    // button and its slot is not refilled after createButtons.
    auto button = std::make_unique<TavikControlButton> (text, toggleColour);
    button->setComponentID (id);
    button->useCustomColours = true;
    button->customFill = UiPalette::controlTrack;
    button->customDownFill = UiPalette::peach;
    button->customText = UiPalette::peach;
    button->customDownText = UiPalette::controlTrack;
    button->showPressed = false;
    addAndMakeVisible (*button);
    buttons[(size_t) which] = std::move (button);
    return *buttons[(size_t) which];
}

// The text is a function, not a string, so the hint describes the state at the moment the pointer
// enters. Leaving the button sets an empty hint.
void PerformanceSection::setHoverText (TavikControlButton& button, std::function<juce::String()> text)
{
    juce::Component::SafePointer<PerformanceSection> self (this);
    button.onHighlightChanged = [self, text = std::move (text)] (bool over)
    {
        if (self != nullptr)
            self->context.hint().set (over ? text() : juce::String());
    };
}

void PerformanceSection::createButtons()
{
    juce::Component::SafePointer<PerformanceSection> self (this);
    // Wraps an action for use as onClick: the returned lambda owns the action and runs it only
    // while the section still exists, so the button handlers below need no check of their own.
    const auto act = [self] (std::function<void (PerformanceSection&)> action)
    {
        return [self, action = std::move (action)]
        {
            if (self != nullptr)
                action (*self);
        };
    };

    auto& reel = makeButton (PerformanceLayout::createReel, "CREATE REEL / SHORT", "createReelButton");
    reel.colour = UiPalette::recordRed;
    reel.customDownFill = UiPalette::recordRed;
    reel.customText = UiPalette::recordRed;
    reel.customDownText = juce::Colours::white;
    // Stays set, since none of the mirror methods touches this button: it starts an action and has
    // no on or off state to show.
    reel.filled = true;
    reel.onClick = act ([] (PerformanceSection& s) { s.clickReel(); });
    setHoverText (reel, [] { return juce::String ("Record a vertical video reel of performance mode"); });

    struct Toggle { Button which; const char* text; const char* id; void (PerformanceEdits::* edit)(); };
    // Each row ties a button to the edit its click runs. A further switch also needs its shown
    // value and a line in mirrorToggles, or its button would not follow changes made elsewhere.
    const Toggle toggles[] = {
        { PerformanceLayout::overlap, "OVERLAP", "performanceOverlapButton", &PerformanceEdits::togglePolyphony },
        { PerformanceLayout::forceMidiHold, "FORCE MIDI HOLD", "performanceForceMidiHoldButton", &PerformanceEdits::toggleForceMidiHold },
        { PerformanceLayout::playWithDaw, "PLAYBACK SYNCED TO DAW", "performancePlayWithDawButton", &PerformanceEdits::togglePlayWithDaw },
        { PerformanceLayout::bypassSpacebar, "BYPASS SPACEBAR", "performanceBypassSpacebarButton", &PerformanceEdits::toggleBypassSpacebar },
    };

    for (const auto& toggle : toggles)
    {
        auto& button = makeButton (toggle.which, toggle.text, toggle.id);
        button.kerning = 0.06f;
        // The member pointer is copied into the lambda because the table is gone when this
        // function returns. Mirroring right after the edit updates the button at once instead of
        // on the next tick, up to 100 ms later.
        button.onClick = act ([edit = toggle.edit] (PerformanceSection& s)
        {
            (s.context.commands.performance.*edit)();
            s.mirrorToggles();
        });
    }

    // The hover lambdas outlive this function, but capturing this reference binds them to the
    // session object itself, not to a local. The session therefore has to outlive the buttons.
    const auto& session = context.session;
    setHoverText (*buttons[PerformanceLayout::overlap], [&session]
    {
        return onOff (session.performancePolyphony.isPolyphonic.load(),
                      "Overlap is on: chops from different tracks play together. Click to turn Overlap off (a new chop stops the one playing on another track).",
                      "Overlap is off: a new chop stops the one playing on another track. Click to turn Overlap on (chops from different tracks play together).");
    });
    setHoverText (*buttons[PerformanceLayout::forceMidiHold], [&session]
    {
        return onOff (session.performanceForceMidiHold.isEnabled.load(),
                      "Force Midi Hold is on: a chop on this page plays only while its note, key or pad is held. Click to turn it off (chops play through after release).",
                      "Force Midi Hold is off: chops play through after release, except on a track whose own MIDI HOLD is on. "
                      "Click to turn it on (a chop stops when its note, key or pad is let go).");
    });
    const auto& status = context.status;
    setHoverText (*buttons[PerformanceLayout::playWithDaw], [&session, &status]
    {
        if (! session.performancePlayWithDaw.isEnabled.load())
            return juce::String ("Playback Synced To DAW is off: pads, keys and MIDI sound whether or not your DAW is playing. "
                                 "Click to turn it on (this page then only sounds while the DAW plays or records).");

        // The note about silence needs a valid host transport that reports it is not playing.
        // While the transport is not valid, the text makes no claim about the DAW.
        const auto silent = status.hostTransportValid.load() && ! status.hostIsPlaying.load();
        return juce::String ("Playback Synced To DAW is on: only your DAW plays this page (clicks and computer keys play nothing), it only sounds "
                             "while the DAW plays or records, and everything stops when the DAW stops.")
             + (silent ? " Your DAW is stopped, so this page is silent." : "") + " Click to turn it off.";
    });
    setHoverText (*buttons[PerformanceLayout::bypassSpacebar], [&session]
    {
        return onOff (session.performanceBypassSpacebar.isEnabled.load(),
                      "Bypass Spacebar is on: on this page Space goes to your DAW, so it plays and stops the DAW instead of stopping the plugin. "
                      "Click the stop button to stop the plugin. Click to turn it off.",
                      "Bypass Spacebar is off: Space stops all playback. Click to turn it on (on this page Space then plays and stops your DAW).");
    });

    auto& previous = makeButton (PerformanceLayout::bankPrevious, "<", {});
    previous.segment = TavikControlButton::leftEnd;
    previous.onClick = act ([] (PerformanceSection& s) { s.stepBank (-1); });
    setHoverText (previous, [] { return juce::String ("Play the previous bank of saved chops on the keys"); });

    auto& label = makeButton (PerformanceLayout::bankLabel, "1/1", {});
    label.segment = TavikControlButton::middle;
    // The middle part only displays the bank, so it takes no clicks and has no hover text.
    label.setInterceptsMouseClicks (false, false);

    auto& next = makeButton (PerformanceLayout::bankNext, ">", {});
    next.segment = TavikControlButton::rightEnd;
    next.onClick = act ([] (PerformanceSection& s) { s.stepBank (1); });
    setHoverText (next, [] { return juce::String ("Play the next bank of saved chops on the keys"); });
}

//==============================================================================
void PerformanceSection::clickReel()
{
    // What the reel recorder needs to encode its video; without it nothing opens.
    if (ApplicationPaths::getFfmpegExecutable() == juce::File())
    {
        context.hint().setStatus ("Video export unavailable: the ffmpeg component is not installed (reinstall the plugin to add it)");
        return;
    }

    // Only raises a flag in the shared dialog state; nothing is opened from here.
    context.dialogs.showReelRecorder = true;
}

void PerformanceSection::stepBank (int delta)
{
    // Asks for the current bank plus delta without limiting it here. The controls are then set
    // from the bank that status holds, not from the one asked for.
    context.commands.pages.setPerformanceKeyBank (context.status.performanceKeyBank.load() + delta);
    updateBankControls();
}

// shown is -1 before the first call, then 0 or 1. As -1 equals neither, the first call always sets
// the button; later calls return early unless the value changed, so the tick causes no needless
// repaints.
void PerformanceSection::mirrorToggle (Button which, int& shown, bool value)
{
    if (shown == (value ? 1 : 0))
        return;

    shown = value ? 1 : 0;
    buttons[(size_t) which]->filled = value;
    buttons[(size_t) which]->repaint();
}

void PerformanceSection::mirrorToggles()
{
    const auto& session = context.session;
    mirrorToggle (PerformanceLayout::overlap, shownPolyphony, session.performancePolyphony.isPolyphonic.load());
    mirrorToggle (PerformanceLayout::forceMidiHold, shownForceMidiHold, session.performanceForceMidiHold.isEnabled.load());
    // This switch has its own method because a change must also reach the bands, not just the
    // button.
    updateSyncedToDawState();
    mirrorToggle (PerformanceLayout::bypassSpacebar, shownBypassSpacebar, session.performanceBypassSpacebar.isEnabled.load());
}

bool PerformanceSection::bandsBlocked() const
{
    // In the standalone application nothing but the page's own keys plays it, so nothing blocks.
    return ! standalone && context.session.performancePlayWithDaw.isEnabled.load();
}

void PerformanceSection::updateSyncedToDawState()
{
    const auto on = context.session.performancePlayWithDaw.isEnabled.load();

    // The comparison has to come before mirrorToggle, which overwrites shownPlayWithDaw;
    // afterwards a change could no longer be seen. Starting from -1, the first call also gives
    // every strip its initial blocked state.
    if (shownPlayWithDaw == (on ? 1 : 0))
        return;

    mirrorToggle (PerformanceLayout::playWithDaw, shownPlayWithDaw, on);

    for (auto& strip : trackStrips)
        strip->setBlocked (bandsBlocked());
}

void PerformanceSection::updateBankControls()
{
    const auto bank = context.status.performanceKeyBank.load();
    const auto total = savedChopTotal();

    // The total matters as well as the bank: saving chops can add a bank while the current one
    // stays the same.
    if (bank == shownBank && total == shownTotal)
        return;

    shownBank = bank;
    shownTotal = total;
    // Banks count from 0 and the label from 1. With 64 keys per bank, 64 chops give last bank 0
    // and "1/1", while 65 give last bank 1 and "1/2". No chops also read "1/1".
    const auto lastBank = total > 0 ? (total - 1) / PageAndImportCommands::keysPerBank : 0;

    auto& label = *buttons[PerformanceLayout::bankLabel];

    if (const auto text = juce::String (bank + 1) + "/" + juce::String (lastBank + 1); text != label.text)
    {
        label.text = text;
        label.setButtonText (text);
        label.repaint();
    }

    // An arrow is filled while there is a bank on its side: on the first of two banks, only the
    // next arrow is.
    for (auto [which, active] : { std::make_pair (PerformanceLayout::bankPrevious, bank > 0), std::make_pair (PerformanceLayout::bankNext, bank < lastBank) })
    {
        if (buttons[(size_t) which]->filled != active)
        {
            buttons[(size_t) which]->filled = active;
            buttons[(size_t) which]->repaint();
        }
    }
}

//==============================================================================
int PerformanceSection::shownTrackCount() const noexcept
{
    // Counts from the cached savedChopCounts, so the number of bands stays the same between
    // refreshes, whereas savedChopTotal reads the session afresh.
    return (int) std::count_if (savedChopCounts.begin(), savedChopCounts.end(), [] (int count) { return count > 0; });
}

int PerformanceSection::savedChopTotal() const noexcept
{
    int total = 0;

    // Each count is held between 0 and the capacity before it is added, so a count outside that
    // range cannot distort the number of banks.
    for (const auto& track : context.session.tracks)
        total += juce::jlimit (0, Model::SavedChops::capacity, track.savedChops.get().count);

    return total;
}

juce::Rectangle<int> PerformanceSection::getTrackBandBounds (int slot) const
{
    return PerformanceLayout::bandBounds (getWidth(), getHeight(), shownTrackCount(), slot);
}

void PerformanceSection::resized()
{
    // Also called from refresh, because the result depends on the counts and the stop key as well
    // as the size. slot advances only for tracks with chops, so bands close up over empty ones:
    // counts of 3, 0 and 5 put track 0 in slot 0 with offset 0, and track 2 in slot 1 with offset
    // 3.
    int slot = 0, firstKey = 0;

    for (int t = 0; t < numTracks; ++t)
    {
        auto& strip = *trackStrips[(size_t) t];
        const auto count = savedChopCounts[(size_t) t];
        strip.setVisible (count > 0);

        if (count < 1)
            continue;

        strip.setBounds (getTrackBandBounds (slot++));
        strip.setNumberOffset (firstKey);   // a changed offset renews the band's tiles
        firstKey += count;
    }

    const auto k = shownTrackCount();
    const auto bypassShown = k >= 1 && ! standalone && context.session.stopKey.key.load() != Model::StopKey::shiftSpacebar;
    const auto banked = savedChopTotal() > PageAndImportCommands::keysPerBank;
    // The order must match PerformanceLayout::Button, since the index selects both the button and
    // its width. OVERLAP needs two tracks because it concerns chops from different tracks. The
    // bank control appears only above one full bank, so at 65 chops but not at 64.
    const std::array<bool, PerformanceLayout::numButtons> shown { k >= 2, k >= 1, k >= 1 && ! standalone, bypassShown, k >= 1, banked, banked, banked };
    const auto row = PerformanceLayout::buttonRow (getWidth(), shown);

    for (int i = 0; i < PerformanceLayout::numButtons; ++i)
    {
        buttons[(size_t) i]->setVisible (shown[(size_t) i]);
        buttons[(size_t) i]->setBounds (row[(size_t) i]);
    }
}

void PerformanceSection::paint (juce::Graphics& g)
{
    if (shownTrackCount() > 0)
        return;

    g.setColour (juce::Colour (0x99ffffff));
    g.setFont (g.getCurrentFont().withHeight (14.0f));
    // With no tracks shown, bandBounds still works out one band, so the text is centred where a
    // single band would lie.
    g.drawText (emptyPageText, PerformanceLayout::bandBounds (getWidth(), getHeight(), 0, 0), juce::Justification::centred, true);
}

void PerformanceSection::refresh()
{
    std::array<int, numTracks> counts {};

    for (int t = 0; t < numTracks; ++t)
        counts[(size_t) t] = context.session.getTrack (t).savedChops.get().count;

    if (counts != savedChopCounts)
    {
        // Stored before resized and repaint, since both the layout and paint read the cached
        // counts.
        savedChopCounts = counts;
        resized();
        repaint();
        // Sends the current bank through the command again now that the counts have changed. The
        // bank controls are updated at the end of refresh, so they show the bank that results.
        context.commands.pages.setPerformanceKeyBank (context.status.performanceKeyBank.load());
    }

    mirrorToggles();

    // The stop key decides whether BYPASS SPACEBAR is shown, and hiding or showing it moves the
    // rest of the centred row, so a new key needs a full layout.
    if (const auto stopKey = context.session.stopKey.key.load(); stopKey != shownStopKey)
    {
        shownStopKey = stopKey;
        resized();
        repaint();
    }

    updateBankControls();
}
