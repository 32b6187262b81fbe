/*
 * Drives a text field through opening its editor, typing, keys and clicks elsewhere, and checks
 * two separate outputs: the live report of a changed text, and the commit that ends an edit. The
 * fixture collects both in members that last for a whole test, so loops that check them reset them
 * before making a new field. Typing and key presses pump the message queue before anything is
 * checked. The painting test reads pixels, and the review sheet only has to be written.
 */
#include "support/JucePrinters.h"
#include "support/JuceTestEnvironment.h"
#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"
#include "ui/widgets/EmbeddedTypefaces.h"
#include "ui/widgets/TextInput.h"
#include "ui/widgets/TextInputRepeatPasteFilter.h"

#include <gtest/gtest.h>

namespace
{
// A field and what it reported. The editor reports its changes through the message loop, so every
// edit is followed by a short pump.
class TextInputTest : public ::testing::Test
{
protected:
    // The constructor reports the initial text to its listener at once, so reported is not empty
    // after this call, unless reportChanges is false and an empty function is passed instead. The
    // callbacks hold the fixture, which outlives the fields its tests create.
    std::unique_ptr<TextInput> makeField (const juce::String& text, bool reportChanges = true)
    {
        auto field = std::make_unique<TextInput> (text, juce::Font (14.0f),
                                                  reportChanges ? [this] (const juce::String& t) { reported.add (t); }
                                                                : std::function<void (const juce::String&)>(),
                                                  150.0f, 22.0f, 14.0f);
        field->onCommit = [this] { ++commits; };
        field->setVisible (true);
        return field;
    }

    // Returns the editor the field owns. Return, Escape or a click elsewhere closes it, and the
    // reference must not be used after that.
    static juce::TextEditor& open (TextInput& field)
    {
        field.showEditor();
        return *field.getCurrentTextEditor();
    }

    static void settle()   { dispatchPendingMessages(); }

    static void type (juce::TextEditor& editor, const juce::String& text)
    {
        editor.insertTextAtCaret (text);
        settle();
    }

    // The key may close and delete the editor, so nothing here touches it after the event is sent.
    static void press (juce::TextEditor& editor, int key)
    {
        ViewEvents::press (editor, ViewEvents::key (key));
        settle();
    }

    juce::StringArray reported;
    int commits = 0;
};

TEST_F (TextInputTest, ReportsTheInitialTextOnceWhenItHasAListener)
{
    // An empty text is still reported once, and a field with no listener still records its text as
    // the last one reported.
    struct Case { juce::String text; bool listener; juce::StringArray reports; };
    const Case cases[] = { { "abc", true, { "abc" } }, { "", true, { "" } }, { "abc", false, {} } };

    for (const auto& c : cases)
    {
        reported.clear();
        const auto field = makeField (c.text, c.listener);
        EXPECT_EQ (reported, c.reports) << "\"" << c.text << "\"";
        EXPECT_EQ (field->lastReportedText, c.text);
    }
}

TEST_F (TextInputTest, SizesFontAndEditingModeFromTheConstructor)
{
    // The width is cut, not rounded, so 48.9 gives 48, and the last argument replaces the font's
    // own height of 20.
    TextInput field ("x", juce::Font (20.0f), {}, 48.9f, 22.0f, 13.0f);

    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (0, 0, 48, 22));
    EXPECT_FLOAT_EQ (field.textFont.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (field.getFont().getHeight(), 13.0f);
    EXPECT_TRUE (field.isEditableOnSingleClick());
    EXPECT_TRUE (field.isEditableOnDoubleClick());
    EXPECT_FALSE (field.doesLossOfFocusDiscardChanges());
    EXPECT_EQ (&field.getLookAndFeel(), &field.inputLookAndFeel);
}

TEST_F (TextInputTest, EveryChangedEditIsReportedLive)
{
    const auto field = makeField ("");
    reported.clear();
    auto& editor = open (*field);

    // type() pumps before the deletion, so "a" is reported while the editor still holds it.
    type (editor, "a");
    editor.deleteBackwards (false);
    settle();
    EXPECT_EQ (reported, juce::StringArray ({ "a", "" }));

    editor.setText ("", true);   // a change message with an unchanged text reports nothing
    settle();
    EXPECT_EQ (reported.size(), 2);
}

TEST_F (TextInputTest, ReturnCommitsAndEscapeDiscards)
{
    // Return commits even when nothing was typed. Escape restores the label to "abc" without a
    // commit, yet "abcx" remains the last reported text, so the listener then holds a text the
    // field no longer shows.
    struct Case { const char* name; juce::String typed; int key; juce::String label; int commits; };
    const Case cases[] = {
        { "return, changed", "x", juce::KeyPress::returnKey, "abcx", 1 },
        { "return, unchanged", "", juce::KeyPress::returnKey, "abc", 1 },
        { "escape", "x", juce::KeyPress::escapeKey, "abc", 0 },
    };

    for (const auto& c : cases)
    {
        commits = 0;
        reported.clear();
        const auto field = makeField ("abc");
        auto& editor = open (*field);

        if (c.typed.isNotEmpty())
            type (editor, c.typed);

        press (editor, c.key);
        EXPECT_FALSE (field->isBeingEdited()) << c.name;
        EXPECT_EQ (field->getText(), c.label) << c.name;
        EXPECT_EQ (commits, c.commits) << c.name;
        EXPECT_EQ (field->lastReportedText, c.typed.isEmpty() ? "abc" : "abcx") << c.name << ": a reported edit stays reported";
    }
}

// A field whose owner applies every edit live (the reel card's texts) takes the edit back on
// Escape: it reports the text it shows again, once, and Return still reports nothing more.
TEST_F (TextInputTest, EscapeTakesBackWhatAFieldReportedLiveWhenItsOwnerAsks)
{
    // The first "abc" in each list is the constructor's report. Escape adds a third report because
    // the label goes back to "abc" while the last report was "abcx"; Return keeps "abcx", so it
    // adds none.
    struct Case { const char* name; int key; juce::StringArray reports; juce::String label; };
    const Case cases[] = {
        { "escape", juce::KeyPress::escapeKey, { "abc", "abcx", "abc" }, "abc" },
        { "return", juce::KeyPress::returnKey, { "abc", "abcx" }, "abcx" },
    };

    for (const auto& c : cases)
    {
        reported.clear();
        const auto field = makeField ("abc");
        field->escapeTakesBackLiveEdits = true;
        auto& editor = open (*field);
        type (editor, "x");
        press (editor, c.key);

        EXPECT_FALSE (field->isBeingEdited()) << c.name;
        EXPECT_EQ (field->getText(), c.label) << c.name;
        EXPECT_EQ (reported, c.reports) << c.name;
        EXPECT_EQ (field->lastReportedText, c.label) << c.name;
    }
}

TEST_F (TextInputTest, AClickElsewhereCommitsAndMayKeepQuiet)
{
    for (const auto notify : { true, false })
    {
        commits = 0;
        const auto field = makeField ("abc");
        field->notifyCommitOnClickAway = notify;
        type (open (*field), "d");

        // JUCE calls this on a modal component when the user clicks outside it, so a direct call
        // stands in for that click. The cast reaches it through Component, where it is public.
        static_cast<juce::Component&> (*field).inputAttemptWhenModal();
        EXPECT_FALSE (field->isBeingEdited());
        EXPECT_EQ (field->getText(), "abcd");
        EXPECT_EQ (commits, notify ? 1 : 0) << "notify " << notify;
        EXPECT_FALSE (field->committingFromOutsideClick);

        // A second edit of the same field shows that the quiet commit was for that one click:
        // Return raises the count from 1 to 2, or from 0 to 1.
        press (open (*field), juce::KeyPress::returnKey);
        EXPECT_EQ (commits, notify ? 2 : 1) << "Return always commits";
    }
}

TEST_F (TextInputTest, LosingFocusNeitherCommitsNorCloses)
{
    const auto field = makeField ("abc");
    auto& editor = open (*field);
    type (editor, "d");

    static_cast<juce::Component&> (editor).focusLost (juce::Component::focusChangedDirectly);
    settle();
    EXPECT_TRUE (field->isBeingEdited());
    EXPECT_EQ (commits, 0);
    // getText() gives the label's text, which still lacks the "d" held in the open editor.
    EXPECT_EQ (field->getText(), "abc");
}

TEST_F (TextInputTest, RepeatedPasteIsRefused)
{
    // Each input goes into a field that holds "abc". " abc " is refused despite its outer spaces,
    // and " de " loses them, but a lone space is kept, or nobody could type one between words. A
    // single character goes in even if the text already contains it.
    struct Case { const char* name; juce::String input; bool selectAll; juce::String result; };
    const Case cases[] = {
        { "same text again", " abc ", false, "abc" },
        { "over a selection", " abc ", true, "abc" },
        { "a single space", " ", false, "abc " },
        { "other text, trimmed", " de ", false, "abcde" },
        { "one character", "a", false, "abca" },
    };

    for (const auto& c : cases)
    {
        const auto field = makeField ("abc");
        field->rejectRepeatedPaste = true;
        auto& editor = open (*field);
        // With a selection the input would replace text instead of being added at the end, and the
        // expected results would not hold.
        ASSERT_TRUE (editor.getHighlightedRegion().isEmpty()) << "the caret starts at the end";

        if (c.selectAll)
            editor.selectAll();

        type (editor, c.input);
        EXPECT_EQ (editor.getText(), c.result) << c.name;
    }
}

TEST_F (TextInputTest, LengthLimitAppliesOnlyWhenPositive)
{
    // A limit of 7 keeps 7 of 8 characters; 0 and -1 mean no limit, so 600 go in. The repeat
    // filter is tried too because a TextEditor takes one input filter at a time. With it on, the
    // second "x" equals the whole text and must still get in.
    struct Case { int limit; int typed; int kept; bool repeatFilter; };
    const Case cases[] = { { 7, 8, 7, false }, { 7, 8, 7, true }, { 0, 600, 600, false }, { -1, 600, 600, true },
                           { 500, 600, 500, false } };

    for (const auto& c : cases)
    {
        const auto field = makeField ("");
        field->maxTextLength = c.limit;
        field->rejectRepeatedPaste = c.repeatFilter;
        auto& editor = open (*field);

        for (int i = 0; i < c.typed; ++i)
            editor.insertTextAtCaret ("x");

        EXPECT_EQ (editor.getTotalNumChars(), c.kept) << "limit " << c.limit << ", repeat filter " << c.repeatFilter;
    }
}

TEST_F (TextInputTest, EditorStartsWhereTheDrawnTextStarts)
{
    const auto field = makeField ("abc");
    field->setJustificationType (juce::Justification::centred);
    field->textIndent = 9;
    auto& editor = open (*field);

    EXPECT_EQ (editor.getBounds(), field->getLocalBounds());
    EXPECT_EQ (editor.getBorder().getTop(), 0);
    EXPECT_EQ (editor.getBorder().getBottom(), 0);
    // The editor's border and left indent together must make up the 9 of textIndent: a border of 2
    // would leave an indent of 7, and one wider than 9 leaves 0.
    EXPECT_EQ (editor.getLeftIndent(), juce::jmax (0, 9 - editor.getBorder().getLeft()));
    EXPECT_EQ (editor.getTopIndent(), 0);
    EXPECT_EQ (editor.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_TRUE (editor.getMouseCursor() == juce::MouseCursor::IBeamCursor);
    EXPECT_EQ (editor.getCaretPosition(), 3);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), field->textColour);
}

TEST_F (TextInputTest, PaintsItsBoxAndTextButNotWhileEditing)
{
    const auto field = makeField ("MMMMMM");
    field->backgroundColour = juce::Colour (0xfff4f4f4);

    const auto idle = paintView (*field);
    EXPECT_EQ (pixelAt (idle, 140, 11), juce::Colour (0xfff4f4f4));
    EXPECT_TRUE (coloursNear (pixelAt (idle, 75, 0), juce::Colour (0xffdbdbdb), 12)) << "the outline";
    EXPECT_TRUE (imageContainsColour (idle, { 5, 5, 70, 12 }, juce::Colours::black, 40)) << "the text, inset by 5";
    EXPECT_FALSE (imageContainsColour (idle, { 0, 0, 4, 22 }, juce::Colours::black, 40));

    auto& editor = open (*field);
    editor.setVisible (false);   // only what the field itself draws
    const auto editing = paintView (*field);
    EXPECT_FALSE (imageContainsColour (editing, { 5, 5, 70, 12 }, juce::Colours::black, 40));
    // The editor's background is transparent, so the field's own box shows behind it.
    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), juce::Colours::lightblue);
}

TEST_F (TextInputTest, ReviewSheet)
{
    ReviewSheet sheet ("text-input");
    const auto font = EmbeddedTypefaces::options (EmbeddedTypeface::sofiaSansRegular).toFont();

    TextInput small ("120", font, {}, 48.0f, 22.0f, 13.0f);
    sheet.add ("48 x 22, 13 px", small);

    TextInput name ("Kick Loop 04", font, {}, 150.0f, 22.0f, 14.0f);
    sheet.add ("150 x 22, 14 px", name);

    TextInput overflowing ("A project name much too long to fit in this field of the card", font, {}, 240.0f, 24.0f, 14.0f);
    sheet.add ("240 x 24, ellipsis", overflowing);

    TextInput centred ("1/4", font, {}, 40.0f, 20.0f, 15.0f);
    centred.setJustificationType (juce::Justification::centred);
    sheet.add ("40 x 20, centred", centred);

    TextInput dark ("Search projects", font, {}, 560.0f, 30.0f, 13.0f);
    dark.backgroundColour = juce::Colour (0xff1f1d1a);
    dark.outlineColour = juce::Colour (0xff4a4744);
    dark.textColour = juce::Colour (0xffeadfd2);
    // The text colour is held in two places, the field and its LookAndFeel, and both are set here
    // to match.
    dark.inputLookAndFeel.textColour = dark.textColour;
    dark.cornerSize = 6.0f;
    sheet.add ("560 x 30, dark, corner 6", dark);

    TextInput editing ("editing", font, {}, 150.0f, 22.0f, 14.0f);
    editing.setVisible (true);
    editing.showEditor();
    sheet.add ("editing (editor open)", editing);

    EXPECT_TRUE (sheet.write().existsAsFile());
}
}
