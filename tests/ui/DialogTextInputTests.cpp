/*
 * Drives DialogTextInput through key presses, mouse events and painting, and checks what it
 * reports, when its editor opens or closes, and how it looks. The fixture stacks fields in one
 * parent; by default a field adds the texts it reports to reports and counts its return callbacks
 * in returns, both at the index of its creation. Key presses go to the open editor, so a test
 * calls showEditor first. Changes arrive as posted messages, so the message loop must run between
 * input and checks, which type and pressKey see to.
 */
#include "support/JuceTestEnvironment.h"
#include "support/ReviewSheet.h"
#include "support/ViewEvents.h"
#include "support/ViewImages.h"

#include "ui/widgets/DialogTextInput.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
const juce::Colour inputWhite { 0xffffffff }, inputBlack { 0xff000000 };

// A dialog's content: fields stacked in a parent, each reporting into its own list.
class DialogTextInputTest : public ::testing::Test
{
protected:
    DialogTextInputTest() { dialog.setBounds (0, 0, 430, 200); }

    // Makes the slots in reports and returns before the field, as its construction already leads
    // to a report. The callbacks keep the index, not a reference, since the lists move when
    // reports grows. Fields start 50 apart; at 45 high each leaves a gap of 5.
    DialogTextInput& addField (const juce::String& text, const juce::String& caption = "Track Speed (semitones)")
    {
        reports.emplace_back();
        returns.push_back (0);
        const auto index = fields.size();
        fields.push_back (std::make_unique<DialogTextInput> (
            text, [this, index] (const juce::String& t) { reports[index].add (t); }, caption, 430.0f, 30.0f, 0.0f,
            (float) (50 * index)));
        fields.back()->returnCallback = [this, index] { ++returns[index]; };
        dialog.addAndMakeVisible (*fields.back());
        return *fields.back();
    }

    // The editor's listener calls arrive as posted messages, as in a running dialog.
    static void settle() { pumpMessagesFor (20); }

    static void type (DialogTextInput& field, const juce::String& text)
    {
        // The loop runs no messages between characters; a test that wants a report for each calls
        // type once for each.
        for (auto c : text)
            ViewEvents::press (*field.getCurrentTextEditor(), ViewEvents::typed (c));

        settle();
    }

    static void pressKey (DialogTextInput& field, int keyCode)
    {
        ViewEvents::press (*field.getCurrentTextEditor(), ViewEvents::key (keyCode));
        settle();
    }

    juce::Component dialog;
    // Held by pointer so that references from addField stay valid while the vector grows.
    std::vector<std::unique_ptr<DialogTextInput>> fields;
    std::vector<juce::StringArray> reports;
    std::vector<int> returns;
};
}

TEST_F (DialogTextInputTest, ConstructionReportsTheInitialTextOnce)
{
    addField ("12.5");
    settle();
    EXPECT_EQ (reports[0], juce::StringArray ({ "12.5" }));
}

TEST_F (DialogTextInputTest, EveryChangedTextIsReportedWhileTyping)
{
    auto& field = addField ("");
    field.showEditor();
    type (field, "1");
    type (field, "2");
    EXPECT_EQ (reports[0], juce::StringArray ({ "", "1", "12" }));

    // Typed and taken back before the change arrived: the text is what was last reported.
    ViewEvents::press (*field.getCurrentTextEditor(), ViewEvents::typed ('3'));
    ViewEvents::press (*field.getCurrentTextEditor(), ViewEvents::key (juce::KeyPress::backspaceKey));
    settle();
    EXPECT_EQ (reports[0], juce::StringArray ({ "", "1", "12" }));
    EXPECT_TRUE (field.isBeingEdited());
}

TEST_F (DialogTextInputTest, EscapeRestoresAndReportsTheTextFromBeforeTheEdit)
{
    auto& field = addField ("120");
    field.showEditor();
    // The editor opens with the old text selected, so 9 replaces 120: the report is "9", not
    // "1209".
    type (field, "9");
    pressKey (field, juce::KeyPress::escapeKey);

    EXPECT_FALSE (field.isBeingEdited());
    EXPECT_EQ (field.getText(), "120");
    EXPECT_EQ (reports[0], juce::StringArray ({ "120", "9", "120" }));
    EXPECT_EQ (returns[0], 0);
}

TEST_F (DialogTextInputTest, ReturnCommitsThenOpensTheNextUsableFieldOrRunsTheCallback)
{
    enum class Second { usable, hidden, disabled, disabledParent };
    struct Row { const char* name; Second second; bool secondEdits; int firstReturns; };
    // Opening the next field and running the callback exclude each other: the callback of the
    // first field runs only when the field after it cannot be used.
    const Row rows[] = {
        { "next field usable: its editor opens", Second::usable, true, 0 },
        { "next field hidden: the callback runs", Second::hidden, false, 1 },
        { "next field disabled: the callback runs", Second::disabled, false, 1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Restarts the indexes at 0 for each row. The fields go first, as their callbacks write
        // into the two lists.
        fields.clear(); reports.clear(); returns.clear();
        auto& first = addField ("1");
        auto& second = addField ("2");
        second.setVisible (row.second != Second::hidden);
        second.setEnabled (row.second != Second::disabled);

        first.showEditor();
        type (first, "7");
        pressKey (first, juce::KeyPress::returnKey);

        EXPECT_FALSE (first.isBeingEdited());
        EXPECT_EQ (first.getText(), "7");
        EXPECT_EQ (second.isBeingEdited(), row.secondEdits);
        EXPECT_EQ (returns[0], row.firstReturns);
        EXPECT_EQ (returns[1], 0);
        EXPECT_EQ (reports[0], juce::StringArray ({ "1", "7" })) << "Return reports nothing of its own";
    }
}

TEST_F (DialogTextInputTest, ReturnInTheLastFieldDoesNotWrapAround)
{
    auto& first = addField ("1");
    auto& second = addField ("2");
    second.showEditor();
    pressKey (second, juce::KeyPress::returnKey);

    EXPECT_FALSE (first.isBeingEdited());
    // Only the last field's own callback runs; the field above it is not opened although it is
    // usable.
    EXPECT_EQ (returns, (std::vector<int> { 0, 1 }));
}

TEST_F (DialogTextInputTest, ReturnWithoutCallbackOnlyCommits)
{
    auto& field = addField ("1");
    // Replaces the callback set by addField; Return must then skip the call and still commit.
    field.returnCallback = nullptr;
    field.showEditor();
    type (field, "5");
    pressKey (field, juce::KeyPress::returnKey);

    EXPECT_FALSE (field.isBeingEdited());
    EXPECT_EQ (field.getText(), "5");
}

TEST_F (DialogTextInputTest, ClickOutsideCommitsButPressesNothing)
{
    auto& first = addField ("1");
    auto& second = addField ("2");
    first.showEditor();
    type (first, "8");
    // JUCE calls this on a modal component when the user clicks elsewhere. Such a commit neither
    // moves on to the second field nor counts as Return.
    first.inputAttemptWhenModal();
    settle();

    EXPECT_FALSE (first.isBeingEdited());
    EXPECT_EQ (first.getText(), "8");
    EXPECT_FALSE (second.isBeingEdited());
    EXPECT_EQ (returns, (std::vector<int> { 0, 0 }));
}

TEST_F (DialogTextInputTest, LosingFocusKeepsTheEditorOpen)
{
    auto& field = addField ("1");
    field.showEditor();
    type (field, "3");
    field.getCurrentTextEditor()->focusLost (juce::Component::focusChangedDirectly);
    settle();

    EXPECT_TRUE (field.isBeingEdited());
    // The uncommitted text has been reported, but getText still gives the old one: a report does
    // not mean a commit.
    EXPECT_EQ (field.getText(), "1");
    EXPECT_EQ (reports[0], juce::StringArray ({ "1", "3" }));
}

TEST_F (DialogTextInputTest, InputStopsAtFiveHundredCharacters)
{
    struct Row { const char* name; int before; juce::String inserted; int after; };
    const Row rows[] = {
        { "the 501st typed character is refused", 500, "x", 500 },
        { "a paste of 600 keeps the first 500", 0, juce::String::repeatedString ("y", 600), 500 },
        { "a paste that fits is kept whole", 10, juce::String::repeatedString ("y", 20), 30 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto& field = addField (juce::String::repeatedString ("a", row.before));
        field.showEditor();
        auto& editor = *field.getCurrentTextEditor();
        // Moving the caret drops the selection that showEditor makes, so the insertion adds to the
        // text: 10 + 20 gives 30, where replacing would give 20.
        editor.moveCaretToEnd();
        editor.insertTextAtCaret (row.inserted);
        settle();
        EXPECT_EQ (editor.getText().length(), row.after);
    }
}

TEST_F (DialogTextInputTest, FieldIsCaptionStripOverBoxAndDrawsTextInsideTheBox)
{
    auto& field = addField ("Some value", "Preset Name");
    // 15 for the caption plus 30 for the box; the box therefore starts at y 15.
    ASSERT_EQ (field.getBounds(), juce::Rectangle<int> (0, 0, 430, 45));

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto image = paintView (field, scale);
        const auto at = [&] (int x, int y) { return pixelAt (image, x, y, scale); };

        EXPECT_TRUE (coloursNear (at (0, 15), inputBlack, 2)) << "frame at the box's top left";
        EXPECT_TRUE (coloursNear (at (429, 44), inputBlack, 2)) << "frame at the box's bottom right";
        EXPECT_TRUE (coloursNear (at (2, 17), inputWhite, 2));
        EXPECT_TRUE (coloursNear (at (427, 42), inputWhite, 2));
        EXPECT_TRUE (imageContainsColour (image, juce::Rectangle<int> (0, 0, 100, 15) * scale, inputBlack, 60)) << "caption";

        // Text only inside (5, 20, 420, 20): nothing dark between the frame and that rectangle.
        const auto textRect = juce::Rectangle<int> (5, 20, 420, 20) * scale;
        // The box (0, 15, 430, 30) without its one pixel frame. Taking textRect away leaves a ring
        // in which no text may show.
        const auto inner = juce::Rectangle<int> (1, 16, 428, 28) * scale;
        EXPECT_TRUE (imageContainsColour (image, textRect, inputBlack, 60));
        juce::RectangleList<int> outside (inner);
        outside.subtract (textRect);
        for (const auto& r : outside)
            EXPECT_FALSE (imageContainsColour (image, r, inputBlack, 100)) << r.toString();
    }
}

TEST_F (DialogTextInputTest, LongCaptionAndTextEndInsideTheirRectangles)
{
    const auto longText = juce::String::repeatedString ("Long value ", 20);
    auto& field = addField (longText, juce::String::repeatedString ("Long caption ", 20));
    const auto image = paintView (field);

    // The text rectangle ends at x 425 and the frame is column 429, so columns 426 to 428 must
    // stay clear.
    EXPECT_FALSE (imageContainsColour (image, { 426, 16, 3, 28 }, inputBlack, 100)) << "text stops short of the right inset";
    EXPECT_TRUE (imageContainsColour (image, { 380, 20, 45, 20 }, inputBlack, 60)) << "and reaches near it, ellipsis last";
}

TEST_F (DialogTextInputTest, PointerIsTheHandWhenIdleAndTheBeamOverTheEditor)
{
    auto& field = addField ("1");
    ViewEvents::enter (field, { 10.0f, 30.0f });
    EXPECT_TRUE (field.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    ViewEvents::exit (field, { 10.0f, 100.0f });
    EXPECT_TRUE (field.getMouseCursor() == juce::MouseCursor::ParentCursor);

    // The call goes through the Component base, where the handler is public; being virtual, it
    // still reaches the field's own.
    static_cast<juce::Component&> (field).mouseDoubleClick (ViewEvents::mouse (field, { 10.0f, 30.0f }, ViewEvents::leftButton, 2));
    ASSERT_TRUE (field.isBeingEdited());
    EXPECT_TRUE (field.getCurrentTextEditor()->getMouseCursor() == juce::MouseCursor::IBeamCursor);
}

TEST_F (DialogTextInputTest, CallbackThatDeletesTheFieldEndsTheCommit)
{
    struct Row { const char* name; int key; };
    const Row rows[] = { { "Return", juce::KeyPress::returnKey }, { "Escape", juce::KeyPress::escapeKey } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        fields.clear(); reports.clear(); returns.clear();
        addField ("1");
        // Each callback destroys the field that is calling it. Whatever the field does after the
        // call must not touch its members, so reaching the end of the row is the main check.
        fields[0]->returnCallback = [this] { fields.clear(); };
        fields[0]->onTextChange = [this] { fields.clear(); };
        fields[0]->showEditor();
        type (*fields[0], "4");
        // Typing must not fire onTextChange, or fields[0] would already be gone here. pressKey
        // itself uses the field only to find the editor, before the press, so it does not need the
        // field afterwards.
        pressKey (*fields[0], row.key);
        EXPECT_TRUE (fields.empty() || row.key == juce::KeyPress::escapeKey);
    }
}

TEST_F (DialogTextInputTest, ReviewSheet)
{
    ReviewSheet sheet ("dialog-text-input");
    const auto onWhite = [&sheet] (const juce::String& caption, juce::Component& view) {
        sheet.add (caption, view.getWidth(), view.getHeight(), [&view] (juce::Graphics& g) {
            g.fillAll (inputWhite);
            view.paintEntireComponent (g, true);
        });
    };

    auto& idle = addField ("120.00", "Original Tempo (BPM)");
    onWhite ("idle", idle);

    auto& longOne = addField (juce::String::repeatedString ("A long preset name ", 6),
                              juce::String::repeatedString ("A caption wider than the box ", 4));
    onWhite ("long caption and text", longOne);

    auto& editing = addField ("", "Preset Name");
    editing.showEditor();
    // This also runs the messages, so the open editor holds the whole text when it is painted.
    type (editing, "My Preset");
    onWhite ("editing", editing);

    // Only the writing of the file is checked.
    EXPECT_TRUE (sheet.write().existsAsFile());
}
