/*
 * Wires a column of controls to the track being shown: a chop count slider, a chop mode toggle,
 * two buttons that raise dialogs and a straight-through play button. User input goes out as chop
 * layout edits, dialog requests, or engine requests with status flags, while refresh brings the
 * session's and status's values back into the controls. The shown track is looked up anew at each
 * use, so the same controls serve whichever track is showing. Hovering a control writes the hint
 * text and leaving it clears it.
 */
#include "ChopColumn.h"

#include "commands/ChopLayoutEdits.h"
#include "core/SessionStatus.h"
#include "platform/linux/DesktopKeys.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/UiPalette.h"

#include "BinaryData.h"

const juce::Colour ChopColumn::clearChopsColour = UiPalette::chopRed.withMultipliedSaturation (0.45f).withMultipliedBrightness (0.7f);

namespace
{
    const juce::String chopPointsHint ("Chop points: ");
    const juce::String chopPointsHintSuffix (" (drag up for more chops, down for fewer)");
    const juce::String transientHint ("Transient: chops sit on strong hits like kicks and snares (click for Spacey)");
    const juce::String spaceyHint ("Spacey: chops sit in the calm gaps between hits (click for Transient)");
    const juce::String clearChopsHint ("Clear all saved chops and markers, restoring the analyzed chops (cannot be undone)");
    const juce::String chopFrameHint ("Frame an exact musical length on the waveform, slide it into place, then hold " + DesktopKeys::primaryName
                                      + " and click it to save it as a chop");
    const juce::String skipPlayHint ("Play the track straight through with effects, skipping chop stops");

    std::unique_ptr<juce::Drawable> parseSvg (const char* data, int size)
    {
        return juce::Drawable::createFromImageData (data, (size_t) size);
    }
}

// The icons are parsed in the initialiser list because buildSkipPlayButton, called from the body,
// already dereferences the play icon.
ChopColumn::ChopColumn (const ViewContext& viewContext)
    : context (viewContext),
      status (viewContext.status),
      edits (viewContext.commands.chopLayout),
      hintText (viewContext.hint()),
      playIcon (parseSvg (BinaryData::small_golden_play_button_svg, BinaryData::small_golden_play_button_svgSize)),
      stopIcon (parseSvg (BinaryData::small_golden_stop_button_svg, BinaryData::small_golden_stop_button_svgSize)),
      chopModeButton ("chopMode", UiPalette::tan, juce::Colours::white),
      clearChopsButton ("X", clearChopsColour),
      chopFrameButton ("chopFrame", UiPalette::green, juce::Colours::white)
{
    buildChopCountSlider();
    buildChopModeButton();
    buildClearChopsButton();
    buildChopFrameButton();
    buildSkipPlayButton();
}

ChopColumn::~ChopColumn() = default;

std::array<juce::Component*, ChopColumn::numControls> ChopColumn::controls() noexcept
{
    // The last entry is null until buildSkipPlayButton has run, so this is for use after
    // construction.
    return { &chopCountSlider, &chopModeButton, &clearChopsButton, &chopFrameButton, skipPlayButton.get() };
}

int ChopColumn::shownTrack() const noexcept
{
    return context.shownTrack();
}

//==============================================================================
void ChopColumn::buildChopCountSlider()
{
    auto& slider = chopCountSlider;
    slider.setComponentID ("chopCountSlider");
    slider.setRange (0.0, (double) ChopLayoutEdits::maxChopCount, 1.0);
    // Filled in without a notification, so that showing the track's count does not count as an
    // edit of it.
    slider.setValue (context.session.getTrack (shownTrack()).chopCount.chopCount.load(), juce::dontSendNotification);
    slider.setDoubleClickReturnValue (true, (double) ChopLayoutEdits::defaultChopCount);
    slider.setLookAndFeel (&sliderLook);
    slider.setColour (juce::Slider::trackColourId, UiPalette::peach);
    slider.setColour (juce::Slider::backgroundColourId, UiPalette::controlTrack);

    // The track is passed at the start of a drag only; the steps and the end pass none and rely on
    // this call having come first.
    slider.onDragStart = [this] { edits.beginChopCountDrag (shownTrack()); };
    slider.onValueChange = [this] { chopCountChanged(); };
    slider.onDragEnd = [this] { edits.endChopCountDrag(); };
    // While dragging, the hint follows the slider's own value; on entering, it reads the count
    // from the session.
    slider.onMouseDrag = [this] { showChopCountHint ((int) chopCountSlider.getValue(), true); };
    slider.onMouseEnter = [this]
    {
        chopCountHovered = true;
        showChopCountHint (context.session.getTrack (shownTrack()).chopCount.chopCount.load(), false);
    };
    slider.onMouseExit = [this]
    {
        // Lowered so that refresh stops rewriting the count hint once the pointer has left, which
        // would overwrite another control's hint.
        chopCountHovered = false;
        hintText.set ({});
    };
}

// Remembers the count and the drag state it showed, which refresh compares to tell whether the
// hint is out of date. With 12 chops a drag shows "Chop points: 12", and a plain hover adds the
// advice on dragging.
void ChopColumn::showChopCountHint (int count, bool dragging)
{
    hintedChopCount = count;
    hintedDuringDrag = dragging;
    hintText.set (chopPointsHint + juce::String (count) + (dragging ? juce::String() : chopPointsHintSuffix));
}

void ChopColumn::chopCountChanged()
{
    const auto count = (int) chopCountSlider.getValue();

    // A drag shows each step at once and records one undo step at its end; a change that comes
    // without a drag is its own undo step.
    if (edits.isChopCountDragActive())
        edits.dragChopCount (count);
    else
        edits.setChopCount (shownTrack(), count);
}

//==============================================================================
void ChopColumn::buildChopModeButton()
{
    auto& button = chopModeButton;
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setComponentID ("chopModeToggle");
    button.onClick = [this] { toggleChopMode(); };
    button.onHoverChanged = [this] (bool highlighted)
    {
        chopModeButton.setBackgroundColour (highlighted ? hoverColour (UiPalette::tan) : UiPalette::tan);
        hintText.set (highlighted ? chopModeHint() : juce::String());
    };
    // Sets the glyph from the track's mode at once, so it is right before the first refresh.
    refreshChopMode();
}

juce::String ChopColumn::chopModeHint() const
{
    // Any mode other than spacey gets the transient hint, the same split refreshChopMode makes for
    // the glyph.
    return context.session.getTrack (shownTrack()).chopMode.chopMode.load() == Model::ChopMode::spacey ? spaceyHint : transientHint;
}

void ChopColumn::toggleChopMode()
{
    edits.toggleChopMode (shownTrack());
    // The glyph is read back from the session instead of being flipped here, so it shows the mode
    // the track really has after the edit.
    refreshChopMode();

    // The hint under the pointer says which mode the track is in now.
    if (chopModeButton.isOver())
        hintText.set (chopModeHint());
}

void ChopColumn::refreshChopMode()
{
    const auto spacey = context.session.getTrack (shownTrack()).chopMode.chopMode.load() == Model::ChopMode::spacey;
    chopModeButton.setMode (spacey ? ChopModeGlyphButton::spacey : ChopModeGlyphButton::transient);
}

//==============================================================================
void ChopColumn::buildClearChopsButton()
{
    auto& button = clearChopsButton;
    button.setComponentID ("clearChopsButton");
    button.filled = true;

    // The dialog host asks first and clears on confirmation; nothing changes here.
    button.onClick = [this] { status.dialogs.clearChops.raise (shownTrack()); };
    button.onHighlightChanged = [this] (bool highlighted)
    {
        clearChopsButton.colour = highlighted ? hoverColour (clearChopsColour) : clearChopsColour;
        // The colour is a bare field of the button, so a new value needs an explicit repaint to
        // show.
        clearChopsButton.repaint();
        hintText.set (highlighted ? clearChopsHint : juce::String());
    };
}

void ChopColumn::buildChopFrameButton()
{
    auto& button = chopFrameButton;
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setComponentID ("chopFrameButton");
    // As with clearing, the click just raises a dialog for the shown track and edits no chops
    // itself.
    button.onClick = [this] { status.dialogs.fixChopLength.raise (shownTrack()); };
    button.onHoverChanged = [this] (bool highlighted)
    {
        chopFrameButton.setBackgroundColour (highlighted ? hoverColour (UiPalette::green) : UiPalette::green);
        hintText.set (highlighted ? chopFrameHint : juce::String());
    };
}

//==============================================================================
void ChopColumn::buildSkipPlayButton()
{
    const auto font = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).withHeight (14.0f).toFont();
    // Starts with the play icon; refreshSkipPlayButton swaps it when the playing state changes.
    skipPlayButton = std::make_unique<SvgButton> ("ChopSkipPlayButton", juce::String(), *playIcon, font, juce::Colours::black,
                                                  14.0f, 0.0f, 0.0f, 3.0f, false, [this] { toggleSkipPlay(); });
    skipPlayButton->setComponentID ("chopSkipPlayButton");
    skipPlayButton->onMouseEnter = [this] { hintText.set (skipPlayHint); };
    skipPlayButton->onMouseExit = [this] { hintText.set ({}); };
}

void ChopColumn::toggleSkipPlay()
{
    const auto& frame = context.frame;

    // The active track is clamped before it indexes the array. Without audio on that track the
    // click does nothing, leaving flags, requests and icon as they were.
    if (! frame.trackHasAudio[(size_t) SessionModel::clampTrack (frame.activeTrack)])
        return;

    auto& skipPlay = status.trackVoiceStatus.skipPlay;

    // Stops only when straight-through play is on and playback is running. If playback was stopped
    // elsewhere while skipPlay stayed set, the click takes the other branch and starts again from
    // the beginning.
    if (skipPlay.load() && ! status.playbackStopped.load())
    {
        skipPlay = false;
        status.playbackStopped = true;
    }
    else
    {
        // Straight through from the start, with every chop voice let go first.
        skipPlay = true;
        context.requests.post ({ EngineRequest::Kind::killAllChops });
        context.requests.post ({ EngineRequest::Kind::seek, 0, 0, false, 0.0 });
        // Lowered last, after skipPlay is set and both requests are posted, so that playback is
        // not released before its new mode and position have been asked for.
        status.playbackStopped = false;
    }

    refreshSkipPlayButton();
}

// The stop icon needs both conditions: with skipPlay set but playback stopped, the button shows
// play, matching what a click would then do.
void ChopColumn::refreshSkipPlayButton()
{
    const auto running = status.trackVoiceStatus.skipPlay.load();
    const auto stop = running && ! status.playbackStopped.load();

    // Refreshes come repeatedly, so the images are replaced only when the icon has to change.
    if (stop == showsStop)
        return;

    showsStop = stop;
    skipPlayButton->setImages (stop ? *stopIcon : *playIcon, nullptr);
}

//==============================================================================
void ChopColumn::setVisible (bool shown)
{
    for (auto* control : controls())
        control->setVisible (shown);
}

// Pulls the current state into the controls, which is how a change made elsewhere, such as an
// undo, reaches them.
void ChopColumn::refresh()
{
    const auto count = context.session.getTrack (shownTrack()).chopCount.chopCount.load();

    // The notification must stay off: otherwise a count that came from the session would run
    // chopCountChanged and be sent back as a new edit.
    if ((int) chopCountSlider.getValue() != count)
        chopCountSlider.setValue (count, juce::dontSendNotification);

    // Whatever changed the count under the pointer (a double-click's reset, an undo, the drag's
    // end), the hint says the count there is now.
    if (const auto dragging = edits.isChopCountDragActive(); chopCountHovered && (count != hintedChopCount || dragging != hintedDuringDrag))
        showChopCountHint (count, dragging);

    // The mode and the playing state can also change without a click here, so both are read again
    // on each refresh.
    refreshChopMode();
    refreshSkipPlayButton();
}
