/*
 * Drives the widgets in a desktop window with pointer moves, clicks and key presses, and checks
 * text, commits, focus, painted pixels and callback counts. A shared view supplies two editable
 * fields and a button, and each field's commit is logged in order. The effects of input may arrive
 * late, so the tests wait on a condition, with hangGuardMs as the limit, before they check or send
 * more input. A wait that later steps depend on is asserted, so a failure there ends the test.
 */
#include "platform/linux/DesktopClipboard.h"
#include "support/DesktopWindowTest.h"
#include "support/JucePrinters.h"
#include "support/ViewImages.h"
#include "ui/widgets/ButtonFaceDrawable.h"
#include "ui/widgets/SvgButton.h"
#include "ui/widgets/TextInput.h"

namespace
{
// Two fields side by side in one window, with a button before them in the focus order.
struct TwoFields final : juce::Component
{
    TwoFields()
    {
        for (auto* field : { &first, &second })
        {
            // The field pointer is captured by value because the loop variable is gone by the time
            // a commit happens; comparing addresses then picks the name to log.
            field->onCommit = [this, field] { commits.add (field == &first ? "first" : "second"); };
            addAndMakeVisible (*field);
        }

        second.setTopLeftPosition (160, 0);
        before.setWantsKeyboardFocus (true);
        addAndMakeVisible (before);
        // The button ends at y 50 in a view 60 high, which leaves a free strip below it; the hover
        // test parks the pointer there at (5, 55).
        before.setBounds (0, 30, 60, 20);
        setSize (320, 60);
    }

    juce::TextButton before { "before" };
    TextInput first { "one", juce::Font (14.0f), {}, 150.0f, 22.0f, 14.0f };
    TextInput second { "two", juce::Font (14.0f), {}, 150.0f, 22.0f, 14.0f };
    juce::StringArray commits;
};

class WidgetWindowTest : public DesktopWindowTest
{
protected:
    // Each character is sent as both key code and text, without modifiers. The keys go wherever
    // the focus is, so an editor must be open and focused first.
    void typeText (const juce::String& text)
    {
        for (const auto c : text)
            pressKey (juce::KeyPress ((int) c, {}, c));
    }
};

TEST_F (WidgetWindowTest, OneClickOnTheSecondFieldCommitsTheFirstAndEditsTheSecond)
{
    TwoFields view;
    showInWindow (view);

    click (view.first, { 20, 10 });
    ASSERT_TRUE (settleUntil ([&] { return view.first.isBeingEdited(); }, hangGuardMs));
    typeText ("!");

    click (view.second, { 20, 10 });
    EXPECT_TRUE (settleUntil ([&] { return ! view.first.isBeingEdited(); }, hangGuardMs));
    EXPECT_EQ (view.first.getText(), "one!");
    // A single entry shows that the first field committed once and that opening the second
    // committed nothing.
    EXPECT_EQ (view.commits, juce::StringArray ("first"));
    ASSERT_TRUE (settleUntil ([&] { return view.second.isBeingEdited(); }, hangGuardMs)) << "the click opens the second field";
    // A field can count as being edited before its editor has the focus, and typing too early
    // would lose the "?". The wait's result is dropped because the next check compares the same
    // two pointers and reports them.
    settleUntil ([&] { return juce::Component::getCurrentlyFocusedComponent() == view.second.getCurrentTextEditor(); }, hangGuardMs);
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), view.second.getCurrentTextEditor());

    typeText ("?");
    pressKey (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (view.second.getText(), "two?");
    EXPECT_EQ (view.first.getText(), "one!");
    EXPECT_EQ (view.commits, juce::StringArray ({ "first", "second" }));
}

TEST_F (WidgetWindowTest, TabIntoAFieldOpensItsEditor)
{
    TwoFields view;
    showInWindow (view);
    view.before.grabKeyboardFocus();
    settle();

    pressKey (juce::KeyPress (juce::KeyPress::tabKey));
    // Either field passes, so the test does not depend on which one follows the button in the
    // focus order.
    EXPECT_TRUE (view.first.isBeingEdited() || view.second.isBeingEdited());
}

TEST_F (WidgetWindowTest, HoverOutlineShowsOnlyWhenItDiffersAndNotWhileEditing)
{
    struct Case { juce::uint32 hover; bool editing; bool hoverShown; };
    // Only the middle case expects the hover colour: 0xff2060ff shows while the field is idle, but
    // the same colour with the editor open must leave outlineColour in place.
    const Case cases[] = { { 0xffdbdbdb, false, false }, { 0xff2060ff, false, true }, { 0xff2060ff, true, false } };

    for (const auto& c : cases)
    {
        TwoFields view;
        view.first.hoverOutlineColour = juce::Colour (c.hover);
        view.first.inputLookAndFeel.showFocusOutline = false;   // the editor's own outline would cover the field's
        showInWindow (view);

        if (c.editing)
        {
            click (view.first, { 20, 10 });
            settleUntil ([&] { return view.first.isBeingEdited(); }, hangGuardMs);
        }

        movePointer (view.first, { 75, 11 });
        // Pixel (75, 0) is on the top edge, halfway along a field 150 wide, so it samples the
        // outline away from the corners and the text.
        const auto outline = pixelAt (paintView (view.first), 75, 0);
        EXPECT_EQ (outline, c.hoverShown ? juce::Colour (c.hover) : view.first.outlineColour)
            << "hover " << juce::Colour (c.hover).toDisplayString (true) << ", editing " << c.editing;

        movePointer (view, { 5, 55 });
        EXPECT_EQ (pixelAt (paintView (view.first), 75, 0), view.first.outlineColour);
    }
}

TEST_F (WidgetWindowTest, SvgButtonRefreshesItsHoverAfterAClick)
{
    const auto face = createButtonFaceDrawable (juce::Colours::black, {}, 100.0f, 0.0f);
    int clicks = 0, enters = 0;
    SvgButton button ("b", "Go", *face, juce::Font (14.0f), juce::Colours::white, 14.0f, 0.0f, 0.0f, 0.0f, false,
                      [&] { ++clicks; });
    button.onMouseEnter = [&] { ++enters; };
    showInWindow (button);

    movePointer (button, { 50, 13 });
    // The count must be exactly one here, or the two expected after the click would not prove a
    // second call.
    ASSERT_EQ (enters, 1);

    click (button, { 50, 13 });
    settleUntil ([&] { return clicks == 1 && enters == 2; }, hangGuardMs);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (enters, 2) << "the hint follows the state the click left behind";
}

TEST_F (WidgetWindowTest, ClipboardCarriesPlainText)
{
    ASSERT_TRUE (DesktopClipboard::isAvailable());
    ASSERT_TRUE (DesktopClipboard::copyText ("Tavik report\nline 2"));
    EXPECT_EQ (DesktopClipboard::getText(), "Tavik report\nline 2");
}
}
