#pragma once

#include "ui/context/ViewContext.h"
#include "ui/shell/ImportOutcomeLine.h"
#include "ui/shell/SettingsMenu.h"
#include "ui/widgets/SvgButton.h"

#include <array>
#include <functional>
#include <memory>

// The strip at the bottom of the editor: a line of text between the version label and the logo (two
// lines, word-wrapped, for a text too long for one; longer still, one line cut short).
// The line is the hint slot when a view filled it, else the notice that no audio output is open (the
// standalone application without a device), else the playback sentence while a track plays, else
// the default text. What the imports refused or found damaged comes to it as a held status. The
// logo opens the settings menu; with Shift it copies the diagnostics text, with Alt it saves a
// screenshot of the editor to the desktop folder. Follows the hint slot and the engine's status 60
// times a second (on the editor's tick) and repaints only the strip of text that changed. Message
// thread only.
class Infobar : public juce::Component
{
public:
    static constexpr int refreshHz = 60;
    static constexpr int width = 1484;
    static constexpr int height = 28;
    static constexpr int numJokes = 12;

    explicit Infobar (const ViewContext& context);
    ~Infobar() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Follows the hint slot and the playback: the tick calls it.
    void refresh();

    // The text the bar should show now, and whether it is the default text.
    juce::String chooseText() const;
    bool isShowingDefaultText() const;

    // The part of the bar a text occupies, centred: its one-line width plus 20, at most the bar.
    juce::Rectangle<int> getTextStrip (const juce::String& text) const;

    // The text shows whole: on one line between the buttons, or word-wrapped on two.
    bool showsWhole (const juce::String& text) const;

    // The sentence about the current playback; empty while nothing with audio plays.
    juce::String makePlaybackLine() const;
    std::array<float, 4> playbackLineInputs() const;

    // Saves the editor's picture to the desktop folder (or beside the studio's own recordings) and
    // says so in the hint slot. Returns the file it wrote, or an empty file.
    juce::File takeScreenshot();

    // The file name a screenshot taken at `nowMilliseconds` (since 1970) gets.
    juce::String makeScreenshotName (juce::int64 nowMilliseconds) const;

    // v written with exactly two decimals.
    static juce::String twoDecimals (double v);

    static const std::array<const char*, numJokes> jokes;
    static const juce::String defaultText;
    static const juce::String settingsHint;
    static const juce::String screenshotHint;
    static const juce::String noAudioOutputNotice;
    static const juce::String restoringNotice;

    // The wall clock of screenshot names and the keys held right now, as the system reports them;
    // tests replace them.
    std::function<juce::int64()> wallClockMilliseconds = [] { return juce::Time::currentTimeMillis(); };
    std::function<juce::ModifierKeys()> heldModifiers = [] { return juce::ModifierKeys::getCurrentModifiersRealtime(); };

    juce::String getShownText() const         { return shownText; }
    bool isLinkHovered() const noexcept       { return linkHovered; }
    SvgButton* getSettingsButton() noexcept   { return settingsButton.get(); }
    SvgButton* getVersionButton() noexcept    { return versionButton.get(); }
    SettingsMenu& getSettingsMenu() noexcept  { return settingsMenu; }

private:
    void createButtons();
    void updateBuildDateHint();
    void updateText();
    void settingsClicked();
    juce::Rectangle<float> getTextArea() const;
    float oneLineWidth (const juce::String& text) const;
    juce::TextLayout wrapOnTwoLines (const juce::String& text) const;
    void setLinkHovered (bool hovered);
    juce::File screenshotFolderFor (const juce::File& importedFile) const;
    int screenshotPlayheadSeconds() const;

    ViewContext context;
    SettingsMenu settingsMenu;
    bool shiftHintShown = false;
    juce::String hintSnapshot, playbackLine, shownText;
    std::array<float, 4> playbackLineSource { -1.0f };   // what the line was built from (see playbackLineInputs)
    bool noAudioOutput = false;
    bool restoring = false;   // a restore's re-imports are under way
    juce::String versionText;
    bool linkHovered = false;
    juce::Font textFont, versionFont;
    std::unique_ptr<juce::Drawable> logoImage, logoHoverImage, versionImage;
    std::unique_ptr<SvgButton> settingsButton, versionButton;
    int nextJoke = 0;
    ImportOutcomeLine importOutcomes;
    ViewTick::Subscription ticks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Infobar)
};
