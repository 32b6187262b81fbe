/*
 * Checks the information bar alone, on a fake host whose engine frame, status and session the
 * cases write directly. A change reaches the bar in two steps: publish() hands over the engine
 * frame, then a tick lets the bar choose its text again, so the cases tick before they read
 * getShownText(). The text comes from a fixed ranking: a restore in progress, then a hint, then
 * missing audio output, then the playback sentence, then the default. Mouse events are sent
 * straight to the bar or its buttons, and screenshots land in a temporary home.
 */
#include "FakeShellHost.h"

#include "support/RepaintSpy.h"
#include "support/ReviewSheet.h"
#include "support/ScopedTestEnvironment.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"
#include "ui/shell/Infobar.h"

#include <gtest/gtest.h>

namespace
{
class InfobarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The editor is what a screenshot pictures, so this size decides the image width checked
        // later: 200 editor pixels become 800.
        host.editor.setSize (200, 120);
        bar.setVisible (true);
    }

    // The modifier keys are static state shared by the whole process. Without the reset, a case
    // that ends with Command held would change the clicks and hovers of the cases after it.
    void TearDown() override   { juce::ModifierKeys::currentModifiers = {}; }

    // A track with audio playing at tempo and pitch; the track shown has the original tempo.
    void play (float tempo, float originalTempo, float pitch, int page = 1)
    {
        // The original tempo must go to the track that the page shows, because the speed in the
        // sentence is the playback tempo divided by that track's original tempo. Page and track
        // numbers differ, hence trackShownOnPage().
        host.session->activePage = page;
        host.session->getTrack (SessionModel::trackShownOnPage (page)).originalTempo.originalTempo = originalTempo;
        host.engineFrame.activeTrackLength = 48000;
        host.engineFrame.playbackTempo = tempo;
        host.engineFrame.playbackTransposition = pitch;
        host.engineFrame.playbackStopped = false;
        host.publish();
    }

    // The engine's last block: the active track's audio and where its playhead is.
    void publishPlayhead (int track, int lengthSamples, float percent, float sampleRate)
    {
        // The playhead is a percentage of the length, so a time needs all three numbers: 55 % of
        // 480000 samples is 264000, which at 48000 Hz is 5.5 s.
        host.status->sampleRate = sampleRate;
        host.engineFrame.activeTrack = track;
        host.engineFrame.activeTrackLength = lengthSamples;
        host.engineFrame.activeTrackPlayheadPercent = percent;
        host.publish();
        host.tick.tick();
    }

    void clickLogo (juce::ModifierKeys::Flags flags)
    {
        // The keys are set both in the global state and in the mouse event, so code that reads
        // either one sees the same modifiers. The global state is cleared again once the click is
        // over.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
        auto& logo = *bar.getSettingsButton();
        ViewEvents::click (logo, logo.getLocalBounds().getCentre().toFloat(),
                           juce::ModifierKeys (flags | juce::ModifierKeys::leftButtonModifier));
        juce::ModifierKeys::currentModifiers = {};
    }

    // The home comes before the host and the bar, so whatever they look up on disk while they are
    // built already lies in the temporary folder.
    ScopedTemporaryHome home;
    FakeShellHost host;
    Infobar bar { host.context };
};
}

TEST_F (InfobarTest, PlaybackSentenceNamesSpeedTempoAndPitch)
{
    struct Case { const char* name; float tempo, original, pitch; int page; const char* expected; };
    // Speed is tempo over original tempo: 90 / 120 gives 0.75x and 150 / 100 gives 1.50x. The
    // pitch is printed without its sign, which becomes "up" or "down"; zero counts as up.
    const Case cases[] = {
        { "slower, down", 90.0f, 120.0f, -3.5f, 1,
          "The current playback speed is 0.75x, with tempo 90.00 BPM, pitched down 3.50 semitones." },
        { "as recorded", 120.0f, 120.0f, 0.0f, 3,
          "The current playback speed is 1.00x, with tempo 120.00 BPM, pitched up 0.00 semitones." },
        { "an octave down", 120.0f, 120.0f, -12.0f, 9,
          "The current playback speed is 1.00x, with tempo 120.00 BPM, pitched down 12.00 semitones." },
        { "performance page reads track 1", 150.0f, 100.0f, 2.25f, 0,
          "The current playback speed is 1.50x, with tempo 150.00 BPM, pitched up 2.25 semitones." },
    };

    for (const auto& c : cases)
    {
        play (c.tempo, c.original, c.pitch, c.page);
        host.tick.tick();
        EXPECT_EQ (bar.getShownText(), c.expected) << c.name;
    }
}

TEST_F (InfobarTest, HintWinsOverNoOutputOverPlaybackOverTheDefault)
{
    struct Step { const char* name; std::function<void (FakeShellHost&)> change; juce::String expected; };
    const juce::String playing = "The current playback speed is 1.00x, with tempo 120.00 BPM, pitched up 0.00 semitones.";
    // The steps build on one another: each changes one thing and leaves the rest as the steps
    // before set it. That is why "hint cleared" returns to the playback sentence, and why the
    // order of the rows cannot be changed freely. The sentence needs audio in the active track,
    // running playback and an original tempo above 0, since the speed divides by it.
    const Step steps[] = {
        { "idle", [] (FakeShellHost&) {}, Infobar::defaultText },
        { "playing", [this] (FakeShellHost&) { play (120.0f, 120.0f, 0.0f); }, playing },
        { "hint", [] (FakeShellHost& h) { h.hint.set ("Reverse the track."); }, "Reverse the track." },
        { "hint cleared", [] (FakeShellHost& h) { h.hint.set ({}); }, playing },
        { "original tempo 0", [] (FakeShellHost& h) { h.session->tracks[0].originalTempo.originalTempo = 0.0f; }, Infobar::defaultText },
        { "tempo back", [] (FakeShellHost& h) { h.session->tracks[0].originalTempo.originalTempo = 120.0f; }, playing },
        { "no audio", [] (FakeShellHost& h) { h.engineFrame.activeTrackLength = 0; h.publish(); }, Infobar::defaultText },
        { "audio back", [] (FakeShellHost& h) { h.engineFrame.activeTrackLength = 10; h.publish(); }, playing },
        { "stopped", [] (FakeShellHost& h) { h.engineFrame.playbackStopped = true; h.publish(); }, Infobar::defaultText },
        { "no output", [] (FakeShellHost& h) { h.status->noAudioOutput = true; }, Infobar::noAudioOutputNotice },
        { "no output, playing", [] (FakeShellHost& h) { h.engineFrame.playbackStopped = false; h.publish(); }, Infobar::noAudioOutputNotice },
        { "no output, hint", [] (FakeShellHost& h) { h.hint.set ("Reverse the track."); }, "Reverse the track." },
        { "no output, hint cleared", [] (FakeShellHost& h) { h.hint.set ({}); }, Infobar::noAudioOutputNotice },
        { "output open", [] (FakeShellHost& h) { h.status->noAudioOutput = false; }, playing },
    };

    for (const auto& step : steps)
    {
        step.change (host);
        // The steps that change only the session, the status or the hint do not publish; the bar
        // reads those at the tick itself.
        host.tick.tick();
        EXPECT_EQ (bar.getShownText(), step.expected) << step.name;
    }
}

TEST_F (InfobarTest, ARestoreSaysItsAudioIsOnItsWayOverEverythingElse)
{
    struct Step { const char* name; std::function<void (FakeShellHost&)> change; juce::String expected; };
    // These steps add up as well. When the last re-import ends, both the hint and the missing
    // output are still set, so the final row also shows that the hint wins over the missing
    // output.
    const Step steps[] = {
        { "a re-import queued", [] (FakeShellHost& h) { h.status->jobs.reimportsPending[3] = 1; }, Infobar::restoringNotice },
        { "a hint", [] (FakeShellHost& h) { h.hint.set ("Reverse the track."); }, Infobar::restoringNotice },
        { "no output", [] (FakeShellHost& h) { h.status->noAudioOutput = true; }, Infobar::restoringNotice },
        { "the last re-import ended", [] (FakeShellHost& h) { h.status->jobs.reimportEnded (3); }, "Reverse the track." },
    };

    for (const auto& step : steps)
    {
        step.change (host);
        host.tick.tick();
        EXPECT_EQ (bar.getShownText(), step.expected) << step.name;
    }
}

// ImportStatus: what the imports refused or found damaged reaches the bar as a status. Outcomes
// of imports that follow one another (a drop of several files) share one line while it fits, else
// the line says how many and gives the first; the next import after a pause starts a line anew.
TEST_F (InfobarTest, ImportFailuresAndNoticesOfOneDropShareOneLine_ImportStatus)
{
    bar.setSize (Infobar::width, Infobar::height);
    const juce::String refused = "Import failed: notes: the file holds no audio";
    const juce::String cut = "loop ends early: 0:01.0 of 0:02.0 read";
    // Each of these lines is long enough that eight of them cannot share the bar with the earlier
    // outcomes, which forces the counting form of the text.
    const auto longRefusal = [] (int i)
    {
        return "Import failed: a very long file name number " + juce::String (i) + ": the file is damaged: its 'LIST' chunk runs past the end of the file";
    };

    struct Step { const char* name; std::function<void (FakeShellHost&)> change; juce::String expected; };
    // The 10 is one refusal, one notice and eight long refusals; the empty outcome of the plain
    // success is not counted. The count replaces the joined line, but the first refusal stays
    // readable in it. Clearing importRunning does not remove the text; it marks the pause after
    // which the next outcome starts a new line, so the last row shows only its own notice.
    const Step steps[] = {
        { "a refusal", [&] (FakeShellHost& h) { h.status->jobs.importRunning = true; h.status->importStatus.addOutcome (refused); }, refused },
        { "a plain success says nothing", [&] (FakeShellHost& h) { h.status->importStatus.addOutcome ({}); }, refused },
        { "a notice of the same drop", [&] (FakeShellHost& h) { h.status->importStatus.addOutcome (cut); }, refused + "; " + cut },
        { "more than fit", [&] (FakeShellHost& h) { for (int i = 0; i < 8; ++i) h.status->importStatus.addOutcome (longRefusal (i)); },
          "10 files were refused or damaged. First: " + refused },
        { "the drop's imports end", [] (FakeShellHost& h) { h.status->jobs.importRunning = false; },
          "10 files were refused or damaged. First: " + refused },
        { "a later import", [&] (FakeShellHost& h) { h.status->jobs.importRunning = true; h.status->importStatus.addOutcome (cut); }, cut },
    };

    for (const auto& step : steps)
    {
        step.change (host);
        // One tick for each step matters here, because the bar takes the waiting outcomes at a
        // tick. Ticking only at the end would never show the joined line or the pause between the
        // imports.
        host.tick.tick();
        EXPECT_EQ (bar.getShownText(), step.expected) << step.name;
    }

    EXPECT_EQ (host.status->importStatus.hintText.get(), cut) << "the last outcome stays readable";
    EXPECT_TRUE (host.status->importStatus.takeUnshownOutcomes().isEmpty()) << "the bar took them all";
}

TEST_F (InfobarTest, RepaintsOnlyTheStripsOfTheOldAndNewText)
{
    // The first tick puts the default text in place before the spy starts counting, so that
    // initial repaint does not spoil the zero below.
    host.tick.tick();
    RepaintSpy spy (bar);

    host.tick.tick();
    EXPECT_EQ (spy.count(), 0) << "nothing changed";

    host.hint.set ("A short hint");
    host.tick.tick();
    // Both strips are centred in the bar, so the wider one covers the narrower, and the union of
    // old and new is just the strip of the default text. A repaint of the hint's strip alone would
    // leave the ends of the old text standing.
    EXPECT_EQ (spy.area(), bar.getTextStrip (Infobar::defaultText)) << "the default text is wider than the hint";
    EXPECT_LT (bar.getTextStrip ("A short hint").getWidth(), bar.getTextStrip (Infobar::defaultText).getWidth());

    const auto strip = bar.getTextStrip ("A short hint");
    EXPECT_EQ (strip.getCentreX(), Infobar::width / 2);
    EXPECT_EQ (strip.getHeight(), Infobar::height);
    EXPECT_EQ (bar.getTextStrip (juce::String::repeatedString ("very long ", 60)), bar.getLocalBounds()) << "never wider than the bar";
}

TEST_F (InfobarTest, VersionLabelTellsTheJokesInTurn)
{
    auto& label = *bar.getVersionButton();

    // Thirteen hovers over twelve jokes go one past the end: hover 11 shows the last joke, and
    // hover 12 gives 12 % 12 = 0, the first again.
    for (int hover = 0; hover < 13; ++hover)
    {
        ViewEvents::enter (label);
        EXPECT_EQ (host.hint.get(), Infobar::jokes[(size_t) (hover % 12)]) << "hover " << hover;
        ViewEvents::exit (label);
        EXPECT_TRUE (host.hint.get().isEmpty());
    }

    // The position in the jokes belongs to each bar. The first bar has just shown joke 0 for the
    // second time and would go on with joke 1.
    Infobar another { host.context };
    ViewEvents::enter (*another.getVersionButton());
    EXPECT_EQ (host.hint.get(), Infobar::jokes[0]) << "a new bar starts again";
}

TEST_F (InfobarTest, LogoHintAndItsButtonsPlaces)
{
    auto& logo = *bar.getSettingsButton();
    ViewEvents::enter (logo);
    EXPECT_EQ (host.hint.get(), Infobar::settingsHint);
    ViewEvents::exit (logo);
    EXPECT_TRUE (host.hint.get().isEmpty());

    // The exit above has emptied the hint, so an empty text here means that entering with Command
    // held wrote nothing.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::commandModifier);
    ViewEvents::enter (logo);
    EXPECT_TRUE (host.hint.get().isEmpty()) << "Command leaves the hint";

    EXPECT_EQ (logo.getComponentID(), "tavikText");
    const auto face = logo.normalImage->getDrawableBounds();
    // The place is worked out from the drawing's own bounds, so a logo of another size keeps its
    // distance to the corner. The casts drop any fraction, as the button's integer position does.
    EXPECT_EQ (logo.getPosition(), juce::Point<int> ((int) (Infobar::width - face.getWidth() - 20), (int) (Infobar::height - face.getHeight() - 8)))
        << "the logo's width plus 20 from the right, its height plus 8 from the bottom";
    EXPECT_EQ (bar.getVersionButton()->getPosition(), juce::Point<int> (17, 5));
}

TEST_F (InfobarTest, DefaultTextIsALinkUnderThePointer)
{
    host.tick.tick();
    const auto strip = bar.getTextStrip (Infobar::defaultText);

    // The strip comes from the same measurement the bar uses for its text, so the pointer meets
    // the link whatever font is in use.
    bar.mouseMove (ViewEvents::mouse (bar, strip.getCentre().toFloat(), ViewEvents::noButtons));
    EXPECT_TRUE (bar.isLinkHovered());
    EXPECT_TRUE (bar.getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    bar.mouseMove (ViewEvents::mouse (bar, { (float) strip.getX() - 5.0f, 14.0f }, ViewEvents::noButtons));
    EXPECT_FALSE (bar.isLinkHovered()) << "outside the strip";

    // The pointer goes back onto the link and then stays there while the text changes. The tick
    // alone has to drop the hover and the hand cursor, because no further mouse event comes.
    bar.mouseMove (ViewEvents::mouse (bar, strip.getCentre().toFloat(), ViewEvents::noButtons));
    host.hint.set ("Something else");
    host.tick.tick();
    EXPECT_FALSE (bar.isLinkHovered()) << "another text is no link";
    EXPECT_TRUE (bar.getMouseCursor() == juce::MouseCursor::NormalCursor);
}

TEST_F (InfobarTest, ScreenshotNamesFollowTheTrackAndTheClock)
{
    const auto loops = home.getHome().getChildFile ("loops");
    const auto studio = home.getHome().getChildFile ("studio");
    // Both folders must exist before the last case: its import lies in input_mp3, and its picture
    // is expected in plugin_inner beside it instead of on the desktop.
    ASSERT_TRUE (studio.getChildFile ("input_mp3").createDirectory().wasOk());
    ASSERT_TRUE (studio.getChildFile ("plugin_inner").createDirectory().wasOk());

    // juce::Time counts months from 0, so the 10 is November and the name below reads 2026-11-06.
    const auto now = juce::Time (2026, 10, 6, 14, 30, 5).toMilliseconds();
    // With the clock fixed, the name made here and the one takeScreenshot() makes for itself carry
    // the same second.
    bar.wallClockMilliseconds = [now] { return now; };
    // This puts the playhead at 5.5 s of audio. The file name drops the fraction, so unchanged
    // playback reads 0:05, 2.75 s reads 0:02 and 11 s reads 0:11.
    publishPlayhead (0, 480000, 55.0f, 48000.0f);

    struct Case { const char* name; juce::String importPath; float speed, pitch, tempoOffset; juce::File folder; juce::String file; };
    const auto desktop = home.getHome().getChildFile ("Desktop");
    const Case cases[] = {
        { "no import", {}, 0.0f, 0.0f, 0.0f, desktop, "Screenshot 2026-11-06 " + juce::String (now / 1000) + ".png" },
        { "a loop", loops.getChildFile ("Loop.wav").getFullPathName(), 0.0f, 0.0f, 0.0f, desktop,
          "Loop(studio, s=0.00, p=0.00, t=0.00, time=0:05).png" },
        // An octave up plays the 5.5 s of audio in 2.75 s; at half the tempo they take 11 s.
        { "faster", loops.getChildFile ("Loop.wav").getFullPathName(), 12.0f, -1.5f, 0.0f, desktop,
          "Loop(studio, s=12.00, p=-1.50, t=0.00, time=0:02).png" },
        { "tempo offset", loops.getChildFile ("Beat.mp3").getFullPathName(), 0.0f, 0.5f, -60.0f, desktop,
          "Beat(studio, s=0.00, p=0.50, t=-60.00, time=0:11).png" },
        { "studio recording", studio.getChildFile ("input_mp3/Take.mp3").getFullPathName(), 0.0f, 0.0f, 0.0f,
          studio.getChildFile ("plugin_inner"), "Take(studio, s=0.00, p=0.00, t=0.00, time=0:05).png" },
    };

    for (const auto& c : cases)
    {
        // Every value a name depends on is written anew for each case, so no speed, pitch or tempo
        // offset carries over from the row before.
        auto& track = host.session->tracks[0];
        track.lastImportPath.set (c.importPath);
        track.speed.speedSemitone = c.speed;
        track.pitch.pitchSemitone = c.pitch;
        track.tempo.bpmPlusMinus = c.tempoOffset;
        track.originalTempo.originalTempo = 120.0f;

        EXPECT_EQ (bar.makeScreenshotName (now), c.file) << c.name;
        const auto written = bar.takeScreenshot();
        EXPECT_EQ (written, c.folder.getChildFile (c.file)) << c.name;
        EXPECT_TRUE (written.existsAsFile()) << c.name;
        EXPECT_EQ (host.hint.get(), Infobar::screenshotHint) << c.name;
    }

    // The track still has the values of the last case, so the name is already taken in that folder
    // and the new file gets (2) in front of the extension.
    const auto again = bar.takeScreenshot();
    EXPECT_EQ (again.getFileName(), "Take(studio, s=0.00, p=0.00, t=0.00, time=0:05)(2).png") << "an earlier one is kept";

    const auto image = juce::ImageFileFormat::loadFrom (again);
    EXPECT_EQ (image.getWidth(), 800) << "four image pixels per editor pixel";
}

TEST_F (InfobarTest, LogoClickModifiersChooseScreenshotOrCopy)
{
    const auto desktop = home.getHome().getChildFile ("Desktop");

    clickLogo (juce::ModifierKeys::altModifier);
    EXPECT_EQ (desktop.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_EQ (host.hint.get(), Infobar::screenshotHint);

    // The screenshot hint is removed first; otherwise the empty hint expected after the copy could
    // not be told from one left over from the first click.
    host.hint.setStatus ({});
    clickLogo ((juce::ModifierKeys::Flags) (juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (desktop.getNumberOfChildFiles (juce::File::findFiles), 1) << "Shift wins: no screenshot";
    EXPECT_TRUE (host.hint.get().isEmpty()) << "copying leaves the hint";

    // The hint is empty at this point, so finding the screenshot hint afterwards shows that the
    // click set it even though no file was written.
    host.editor.setSize (0, 0);
    clickLogo (juce::ModifierKeys::altModifier);
    EXPECT_EQ (desktop.getNumberOfChildFiles (juce::File::findFiles), 1) << "an editor without size gives no picture";
    EXPECT_EQ (host.hint.get(), Infobar::screenshotHint);
}

TEST_F (InfobarTest, ReviewSheet)
{
    ReviewSheet sheet ("information-bar");
    bar.setSize (742, Infobar::height);

    host.tick.tick();
    sheet.add ("default text", bar);

    bar.mouseMove (ViewEvents::mouse (bar, bar.getTextStrip (Infobar::defaultText).getCentre().toFloat(), ViewEvents::noButtons));
    sheet.add ("default text, link hovered", bar);
    // The pointer leaves before the next picture, so the hover look does not reach the sheets that
    // follow.
    bar.mouseExit (ViewEvents::mouse (bar, {}, ViewEvents::noButtons));

    host.hint.set (Infobar::jokes[1]);
    host.tick.tick();
    sheet.add ("hint", bar);

    // The hint must be cleared before playback starts, since it ranks above the playback sentence
    // and would be drawn in its place.
    host.hint.set ({});
    play (90.0f, 120.0f, -3.5f);
    host.tick.tick();
    sheet.add ("playback line", bar);

    host.status->noAudioOutput = true;
    host.tick.tick();
    sheet.add ("no audio output", bar);
    host.status->noAudioOutput = false;

    // Four repeats make the sentence wider than the 742 pixels of this bar, so the sheet shows how
    // a long text is shortened.
    host.hint.set (juce::String::repeatedString ("A hint far too long for the space between the buttons. ", 4));
    host.tick.tick();
    sheet.add ("long hint, shortened", bar);

    EXPECT_TRUE (sheet.write().existsAsFile());
}
