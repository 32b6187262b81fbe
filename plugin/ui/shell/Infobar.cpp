/*
 * Draws the information bar: one centred message between a version button that tells jokes and a
 * logo button that opens the settings menu. Button handlers write to the shared hint instead of
 * the bar itself. Each tick, refresh lets the build date and import outcomes write their hints,
 * then copies the shared state, picks one message by priority and repaints only if it changed.
 * Painting works from that chosen message alone. The logo button also copies diagnostics or saves
 * a screenshot of the editor, depending on the modifier keys held.
 */
#include "Infobar.h"

#include "RelativeTimeText.h"

#include "core/ApplicationPaths.h"
#include "platform/linux/DesktopClipboard.h"
#include "platform/linux/PlatformFolders.h"
#include "ui/widgets/EmbeddedTypefaces.h"

#include "BinaryData.h"

#include <cmath>
#include <utility>

namespace
{
    const juce::Colour background { 0xff1f1f1f };
    const juce::Colour textColour { 0xffe6e6e8 };
    const juce::Colour versionColour { 0xff878787 };
    constexpr float buttonPadding = 3.0f;

    // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    int roundHalfEven (double v)   { return (int) std::nearbyint (v); }

    // Gives null when the data cannot be parsed, so users of the logo images test them first.
    std::unique_ptr<juce::Drawable> parseSvg (const char* data, int size)
    {
        return juce::Drawable::createFromImageData (data, (size_t) size);
    }
}

const std::array<const char*, Infobar::numJokes> Infobar::jokes {
    "Why was the audio engineer a good detective? He could always track the signal.",
    "How many singers does it take to change a light bulb? None, we'll fix it in the mix.",
    "Why did the audio engineer join a dating app? To find someone on the same frequency.",
    "Why couldn't the audio engineer laugh? Her humour was limited.",
    "An audio engineer dropped a subwoofer on his foot today. Said it megahertz.",
    "Why did the singer bring a ladder to the studio? To reach the high notes.",
    "What did the audio engineer say to the lazy musician? 'You need to amp up your game.'",
    "Why did the sound tech die at the zoo? He tried to mic the lion for 'better roar fidelity.'",
    "Why was the audio engineer banned from the bakery? He wouldn't stop compressing the dough.",
    "Why did the audio engineer bring a telescope to the studio? She needed more space in the mix.",
    "Why did the audio engineer break up with the microphone? Too much feedback in the relationship.",
    "meow meow meow meow, meow meow meow meow, meow meow meow meow meow meow meow meow",
};

const juce::String Infobar::defaultText { "Drop a loop on a track, chop it, and play the chops from your keyboard or MIDI." };
const juce::String Infobar::settingsHint { "View plugin settings." };
const juce::String Infobar::screenshotHint { "Screenshot Taken!" };
const juce::String Infobar::restoringNotice { "Loading the session's audio. A chop you play now starts once its audio is in." };
const juce::String Infobar::noAudioOutputNotice { "No audio output is open. Choose one under Options, Audio/MIDI Settings... at the top left of the window." };

// The order matters: createButtons dereferences versionImage, so the images come first, and
// setSize triggers resized, which places the buttons, so they must exist by then. The tick
// subscription comes last, when everything refresh uses is built.
Infobar::Infobar (const ViewContext& viewContext)
    : context (viewContext),
      settingsMenu (viewContext),
      versionText ("v" + ApplicationPaths::getRunningVersion())
{
    logoImage = parseSvg (BinaryData::small_logo_name_svg, BinaryData::small_logo_name_svgSize);
    logoHoverImage = parseSvg (BinaryData::small_logo_name_hover_svg, BinaryData::small_logo_name_hover_svgSize);

    textFont = EmbeddedTypefaces::options (EmbeddedTypeface::fredoka).withHeight (14.0f).toFont();
    versionFont = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansLight).withHeight (14.0f).toFont();
    versionFont.setHeight (11.0f);

    auto version = std::make_unique<juce::DrawableText>();
    version->setText (versionText);
    version->setFont (versionFont, true);
    version->setColour (versionColour);
    version->setJustification (juce::Justification::left);
    version->setBoundingBox (juce::Parallelogram<float> ({ 0.0f, 0.0f, 30.0f, 20.0f }));
    versionImage = std::move (version);

    createButtons();
    // Gives the first paint a message before any tick has run.
    shownText = chooseText();
    setInterceptsMouseClicks (true, true);
    setSize (width, height);
    ticks = context.tick.subscribe (*this, refreshHz, [this] { refresh(); });
}

Infobar::~Infobar() = default;

void Infobar::createButtons()
{
    // The handlers hold this pointer instead of a bare `this`: it turns null when the bar is
    // deleted, and each handler tests it before touching a member.
    const juce::Component::SafePointer<Infobar> safe (this);
    // An empty hint lets chooseText fall through to the lower-priority messages. Both buttons use
    // this on exit.
    const auto clearHint = [safe]
    {
        if (safe != nullptr)
            safe->context.hint().set ({});
    };

    versionButton = std::make_unique<SvgButton> ("VersionText", juce::String(), *versionImage, textFont, juce::Colour (0xff000000),
                                                 14.0f, 0.0f, 0.0f, buttonPadding, false, nullptr);
    versionButton->onMouseEnter = [safe]
    {
        if (safe == nullptr)
            return;

        safe->context.hint().set (jokes[(size_t) safe->nextJoke]);
        // Steps through the jokes in order, one per entry of the pointer; the remainder brings the
        // index back to 0 after the last.
        safe->nextJoke = (safe->nextJoke + 1) % numJokes;
    };
    versionButton->onMouseExit = clearHint;

    // If the logo could not be parsed, the version text stands in, so the button is always given
    // an image.
    const auto& logo = logoImage != nullptr ? *logoImage : *versionImage;
    settingsButton = std::make_unique<SvgButton> ("TavikText", juce::String(), logo, textFont, juce::Colour (0xff000000), 14.0f,
                                                  0.0f, 0.0f, buttonPadding, false, [safe]
                                                  {
                                                      if (safe != nullptr)
                                                          safe->settingsClicked();
                                                  });
    settingsButton->setComponentID ("tavikText");

    if (logoHoverImage != nullptr)
    {
        settingsButton->setImages (logo, logoHoverImage.get());
        settingsButton->repaint();
    }

    settingsButton->onMouseEnter = [safe]
    {
        if (safe == nullptr)
            return;

        // With the command modifier held, the hint already on the bar stays. updateBuildDateHint
        // makes the same exception when Shift is released.
        if (! juce::ModifierKeys::currentModifiers.isCommandDown())
            safe->context.hint().set (settingsHint);
    };
    settingsButton->onMouseExit = clearHint;

    addAndMakeVisible (*settingsButton);
    addAndMakeVisible (*versionButton);
}

void Infobar::settingsClicked()
{
    const auto mods = juce::ModifierKeys::currentModifiers;

    // Shift is tested before Alt, so holding both copies the diagnostics and takes no screenshot.
    if (mods.isShiftDown())
    {
        DesktopClipboard::copyText (context.editor.getDiagnosticsText());
        return;
    }

    if (mods.isAltDown())
    {
        takeScreenshot();
        return;
    }

    // The menu is a child of the root view rather than a window of its own: it then works inside a
    // host's embedded plug-in window, and the canvas's transform draws it at the editor's scale.
    auto* rootView = getParentComponent() != nullptr ? getParentComponent() : &context.editor.getEditorComponent();
    // Returns at once, while the menu is still open; nothing after this call may count on a choice
    // having been made.
    settingsMenu.buildPopupMenu().showMenuAsync (juce::PopupMenu::Options()
                                                     .withTargetComponent (this)
                                                     .withParentComponent (rootView)
                                                     .withMousePosition()
                                                     .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::upwards));
}

juce::String Infobar::twoDecimals (double v)
{
    return juce::String (v, 2);
}

juce::String Infobar::makePlaybackLine() const
{
    const auto& frame = context.frame;
    const auto originalTempo = context.session.getTrack (context.shownTrack()).originalTempo.originalTempo.load();

    // Written as a negated comparison so that a NaN tempo is refused along with zero and negative
    // ones; the division below needs a positive tempo.
    if (frame.activeTrackLength <= 0 || frame.playbackStopped || ! (originalTempo > 0.0f))
        return {};

    const auto tempo = frame.playbackTempo;
    const auto pitch = frame.playbackTransposition;

    // For an original tempo of 120 played at 140 and pitched by -2, this reads 1.17x, 140.00 BPM,
    // pitched down 2.00 semitones. The word carries the sign, so the number is made absolute.
    return "The current playback speed is " + twoDecimals (tempo / originalTempo) + "x, with tempo " + twoDecimals (tempo)
         + " BPM, pitched " + (pitch >= 0.0f ? "up" : "down") + " " + twoDecimals (std::abs (pitch)) + " semitones.";
}

// Whether a line shows, and the three figures in it: the line is built again only when one changes.
std::array<float, 4> Infobar::playbackLineInputs() const
{
    const auto& frame = context.frame;
    // Only whether the track has a length counts, so a change from one positive length to another
    // does not rebuild the line. The original tempo is compared as a figure, which also catches it
    // dropping to zero, where makePlaybackLine gives no text.
    const auto shows = frame.activeTrackLength > 0 && ! frame.playbackStopped;
    return { shows ? 1.0f : 0.0f, frame.playbackTempo, frame.playbackTransposition,
             context.session.getTrack (context.shownTrack()).originalTempo.originalTempo.load() };
}

// Picks by priority: restoring notice, hint, missing audio output, playback line, default text. It
// reads only the members updateText has just filled, so one choice never mixes two states of the
// shared data.
juce::String Infobar::chooseText() const
{
    // Keys pressed meanwhile wait for the audio: the producer is told why nothing sounds yet.
    if (restoring)
        return restoringNotice;

    if (hintSnapshot.isNotEmpty())
        return hintSnapshot;

    // Ranks below the hints, so hover help and action outcomes can still be read while no output
    // is open.
    if (noAudioOutput)
        return noAudioOutputNotice;

    return playbackLine.isNotEmpty() ? playbackLine : defaultText;
}

bool Infobar::isShowingDefaultText() const
{
    return shownText == defaultText;
}

// The full-height strip around the centred text, used both for repainting and for the pointer
// test. Text 300 wide in a bar of 1000 gives a strip 320 wide starting at 340. The width is capped
// at the bar's, so text that wraps or is cut short is covered too.
juce::Rectangle<int> Infobar::getTextStrip (const juce::String& text) const
{
    const auto barWidth = (float) getWidth();
    const auto w = juce::jmin (oneLineWidth (text) + 20.0f, barWidth);
    return { roundHalfEven ((barWidth - w) / 2.0f), 0, roundHalfEven (w), getHeight() };
}

float Infobar::oneLineWidth (const juce::String& text) const
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (textFont, text, 0.0f, 0.0f);
    // A count of -1 takes in every glyph, and the last argument includes white space in the width.
    return glyphs.getBoundingBox (0, -1, true).getWidth();
}

juce::Rectangle<float> Infobar::getTextArea() const
{
    // The text keeps clear of both buttons by the same margin on each side, so it stays centred.
    const auto w = getWidth();
    // With a bar 1000 wide, a version button ending at 60 and a settings button starting at 880,
    // the margins are 84 and 144. The larger is used on both sides, leaving 712 for the text from
    // x = 144. A button that does not exist asks for no margin.
    const auto left = versionButton != nullptr ? versionButton->getRight() + 24 : 0;
    const auto right = settingsButton != nullptr ? w - settingsButton->getX() + 24 : 0;
    // Clamped at zero, since on a narrow bar the two margins can exceed its width.
    const auto textWidth = (double) juce::jmax (w - 2 * juce::jmax (left, right), 0);
    return { (float) roundHalfEven ((w - textWidth) * 0.5), 0.0f, (float) roundHalfEven (textWidth), (float) getHeight() };
}

// Wraps by word to the width of the text area but does not limit the number of lines. Callers must
// check getNumLines themselves before treating the result as fitting.
juce::TextLayout Infobar::wrapOnTwoLines (const juce::String& text) const
{
    juce::AttributedString attributed (text);
    attributed.setFont (textFont);
    attributed.setColour (textColour);
    attributed.setJustification (juce::Justification::centredTop);
    attributed.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    layout.createLayout (attributed, getTextArea().getWidth());
    return layout;
}

// Makes the same two tests as paint: one line within the text area, or at most two wrapped lines.
// Change both together, or import outcomes will be joined into a line that paint then cuts short.
bool Infobar::showsWhole (const juce::String& text) const
{
    return oneLineWidth (text) <= getTextArea().getWidth() || wrapOnTwoLines (text).getNumLines() <= 2;
}

// The first two steps may write the hint and updateText reads it, so in this order a new hint is
// shown within the same tick.
void Infobar::refresh()
{
    updateBuildDateHint();
    importOutcomes.update (context.status.importStatus, context.status.jobs.importRunning.load(), context.hint(),
                           [this] (const juce::String& line) { return showsWhole (line); });
    updateText();
}

void Infobar::updateBuildDateHint()
{
    if (settingsButton == nullptr)
        return;

    // The button's own hover state, which its enter and exit keep: asking the framework whether
    // the pointer is over it asks the X server sixty times a second, and each answer leaves the
    // input that came before it unread until more arrives (a pointer's leave, say).
    if (! settingsButton->isOver())
    {
        // Forgotten when the pointer leaves, so coming back with Shift still held shows the date
        // again.
        shiftHintShown = false;
        return;
    }

    // Shift is read from the system, so pressing it while the pointer rests shows the date.
    const auto mods = heldModifiers();

    // Acts only when Shift changes. Otherwise every tick would rewrite the hint and overwrite
    // whatever else had been put there while the pointer rests on the button.
    if (mods.isShiftDown() == shiftHintShown)
        return;

    shiftHintShown = mods.isShiftDown();

    if (shiftHintShown)
        context.hint().set ("Build Date: " + RelativeTimeText());
    else if (! mods.isCommandDown())
        context.hint().set (settingsHint);
}

void Infobar::updateText()
{
    hintSnapshot = context.hint().get();
    noAudioOutput = context.status.noAudioOutput.load();
    restoring = context.status.jobs.anyReimportPending();

    // Formatting the line takes several string operations, so it is done only when one of its
    // inputs differs from those of the last build.
    if (const auto inputs = playbackLineInputs(); inputs != playbackLineSource)
    {
        playbackLineSource = inputs;
        playbackLine = makePlaybackLine();
    }

    const auto text = chooseText();

    if (text != shownText)
    {
        // Measured before shownText is replaced, because the old text's area must be repainted as
        // well. An old strip from 340 to 660 and a new one from 400 to 600 repaint 340 to 660; the
        // new strip alone would leave the ends of the old text standing.
        const auto oldStrip = getTextStrip (shownText);
        shownText = text;
        const auto newStrip = getTextStrip (shownText);
        const auto area = oldStrip.isEmpty() ? newStrip : (newStrip.isEmpty() ? oldStrip : oldStrip.getUnion (newStrip));
        repaint (area.getIntersection (getLocalBounds()));
    }

    // The default text can be replaced under a resting pointer, which sends no mouse move, so the
    // hand cursor and underline are withdrawn here.
    if (linkHovered && ! isShowingDefaultText())
        setLinkHovered (false);
}

// Keeps flag, cursor and underline in step. The underline is drawn by paint, hence the repaint of
// the text's strip.
void Infobar::setLinkHovered (bool hovered)
{
    linkHovered = hovered;
    setMouseCursor (hovered ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint (getTextStrip (shownText).getIntersection (getLocalBounds()));
}

void Infobar::mouseMove (const juce::MouseEvent& e)
{
    const auto inside = isShowingDefaultText() && getTextStrip (shownText).contains (e.x, e.y);

    // Only a crossing of the strip's edge counts, so moving within it causes no repaint.
    if (inside != linkHovered)
        setLinkHovered (inside);
}

void Infobar::mouseExit (const juce::MouseEvent&)
{
    if (linkHovered)
        setLinkHovered (false);
}

void Infobar::paint (juce::Graphics& g)
{
    const auto h = getHeight();

    g.fillAll (background);
    g.setColour (textColour);

    // A copy, so the underline never reaches textFont, which the width measurements use.
    auto font = textFont;
    font.setUnderline (linkHovered && isShowingDefaultText());
    g.setFont (font);

    const auto area = getTextArea();

    // A hint too long for one line takes two, filling the bar's height; one that needs more keeps
    // to one line, cut short.
    if (oneLineWidth (shownText) > area.getWidth())
    {
        // Text that needs three or more lines falls through to the single line below.
        if (const auto layout = wrapOnTwoLines (shownText); layout.getNumLines() <= 2)
        {
            layout.draw (g, area.withSizeKeepingCentre (area.getWidth(), layout.getHeight()));
            return;
        }
    }

    // The box is 50 high and starts 39 above the bar's bottom, so its centre lies 14 above the
    // bottom: the middle of a bar 28 high. The final argument ends text that is too wide with an
    // ellipsis.
    g.drawText (shownText, roundHalfEven (area.getX()), roundHalfEven (h - 39.0), roundHalfEven (area.getWidth()), 50,
                juce::Justification::centred, true);
}

void Infobar::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (settingsButton != nullptr && logoImage != nullptr)
    {
        // The position comes from the logo's bounds with its transform applied, the size from the
        // image the button holds. A logo 100 wide in a bar of 1000 puts the button's left edge at
        // 880.
        const auto logo = logoImage->getDrawableBounds().transformedBy (logoImage->getTransform());
        const auto own = settingsButton->normalImage->getDrawableBounds();
        settingsButton->setBounds ((int) (w - logo.getWidth() - 20.0f), (int) (h - logo.getHeight() - 8.0f),
                                   (int) (own.getWidth() + buttonPadding), (int) (own.getHeight() + buttonPadding));
    }

    if (versionButton != nullptr)
    {
        const auto own = versionButton->normalImage->getDrawableBounds();
        versionButton->setBounds (17, 5, (int) (own.getWidth() + buttonPadding), (int) (own.getHeight() + buttonPadding));
    }
}

// A file in /loops/input_mp3 sends its screenshot to /loops/plugin_inner, provided that folder
// already exists; it is not created for the purpose. Every other file leads to the desktop folder.
juce::File Infobar::screenshotFolderFor (const juce::File& importedFile) const
{
    // Loops imported from the studio's own recordings keep their screenshots beside them.
    const auto holder = importedFile.getParentDirectory();

    if (holder.getFileName() == "input_mp3")
    {
        const auto inner = holder.getParentDirectory().getChildFile ("plugin_inner");

        if (holder.getParentDirectory().isDirectory() && inner.isDirectory())
            return inner;
    }

    return PlatformFolders::getUserDesktopFolder();
}

int Infobar::screenshotPlayheadSeconds() const
{
    const auto sampleRate = context.status.sampleRate.load();

    // Without a sample rate there is nothing to divide by, and without an engine status the frame
    // holds no playhead to convert; the name then says 0:00.
    if (! (sampleRate > 0.0f) || ! context.tick.hasEngineStatus())
        return 0;

    const auto& frame = context.frame;
    const auto& track = context.session.getTrack (frame.activeTrack);
    const auto originalTempo = track.originalTempo.originalTempo.load();
    // Twelve semitones double the speed: 12 gives a factor of 2, and -12 gives 0.5.
    const auto speedFactor = std::pow (2.0f, track.speed.speedSemitone.load() / 12.0f);
    // Original tempo over playing tempo, which scales a duration in the source to the time it
    // takes to play. At 120 with a factor of 2 and no BPM offset this is 120 / 240 = 0.5.
    const auto tempoRatio = originalTempo / (originalTempo * speedFactor + track.tempo.bpmPlusMinus.load());
    // The playhead is a percentage from 0 to 100: 50 in a track of 882000 samples is sample
    // 441000. At 44100 Hz that is 10 seconds of source, or 5 with a ratio of 0.5. The cast below
    // drops any fraction of a second.
    const auto playheadSample = (double) frame.activeTrackPlayheadPercent / 100.0 * (double) frame.activeTrackLength;
    return (int) (playheadSample / (double) sampleRate * (double) tempoRatio);
}

juce::String Infobar::makeScreenshotName (juce::int64 nowMilliseconds) const
{
    const auto path = context.session.getTrack (context.shownTrack()).lastImportPath.get();
    const auto base = path.isNotEmpty() ? juce::File (path).getFileNameWithoutExtension() : juce::String();

    // With no import to name it after, the file gets the date and the whole seconds since the
    // epoch, which differ from one second to the next.
    if (base.isEmpty())
        return "Screenshot " + juce::Time (nowMilliseconds).formatted ("%Y-%m-%d") + " " + juce::String (nowMilliseconds / 1000) + ".png";

    const auto& track = context.session.getTrack (context.shownTrack());
    const auto secs = screenshotPlayheadSeconds();
    // At 75 seconds, loop.wav with neutral settings gives "loop(studio, s=0.00, p=0.00, t=0.00,
    // time=1:15).png". The remainder is padded to two digits, so 65 seconds reads 1:05.
    return base + "(studio, s=" + twoDecimals (track.speed.speedSemitone.load()) + ", p=" + twoDecimals (track.pitch.pitchSemitone.load())
         + ", t=" + twoDecimals (track.tempo.bpmPlusMinus.load()) + ", time=" + juce::String::formatted ("%d:%02d", secs / 60, secs % 60)
         + ").png";
}

juce::File Infobar::takeScreenshot()
{
    context.hint().set ({});

    const auto name = makeScreenshotName (wallClockMilliseconds());
    const auto path = context.session.getTrack (context.shownTrack()).lastImportPath.get();
    const auto folder = path.isNotEmpty() ? screenshotFolderFor (juce::File (path)) : PlatformFolders::getUserDesktopFolder();

    // A second screenshot within the same second gets its own file rather than overwriting the first.
    const auto target = folder.getChildFile (name).getNonexistentSibling (false);
    auto& editor = context.editor.getEditorComponent();
    // Stays an empty File unless the picture was encoded into the stream, which is how a caller
    // can tell that nothing was saved.
    juce::File written;

    if (editor.getWidth() > 0 && editor.getHeight() > 0)
    {
        // Four pixels per desktop pixel along each side, and never below one: at a desktop scale
        // of 1, an editor of 1000 by 600 gives a picture of 4000 by 2400.
        const auto scale = juce::jmax (editor.getDesktopScaleFactor() * 4.0f, 1.0f);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
        // Must come before the stream is opened, because opening a file does not create its
        // folder.
        folder.createDirectory();
        juce::FileOutputStream stream (target, 16384);

        if (stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream))
            written = target;
    }

    context.hint().setStatus (screenshotHint);
    return written;
}
