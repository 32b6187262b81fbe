/*
 * Runs widget callbacks that destroy the very widget calling them, one test per widget type. Each
 * test puts the widget in a holder, wires a callback that empties the holder, sends a synthetic
 * click or edit, and expects the holder to be empty afterwards. Where the message loop is pumped
 * after that, work the widget posted before its deletion gets to run while the test is still
 * watching.
 */
#include "support/JuceTestEnvironment.h"
#include "support/ViewEvents.h"
#include "ui/widgets/ButtonFaceDrawable.h"
#include "ui/widgets/SvgButton.h"
#include "ui/widgets/TavikControlButton.h"
#include "ui/widgets/TextInput.h"
#include "ui/widgets/TransparentHotspot.h"

#include <gtest/gtest.h>

// Owners may destroy a widget from inside its own callback (a dialog closing on its button, a
// row rebuilt from a click). The widget must not touch itself afterwards; AddressSanitizer sees it
// if it does.
namespace
{
template <typename Widget>
struct Owned
{
    std::unique_ptr<Widget> widget;
    int calls = 0;

    // The count goes up before the reset because the reset may destroy the std::function that
    // holds this lambda, and with it the captured pointer. The lambda points at the holder, so the
    // holder must stay put and outlive the callback.
    std::function<void()> deleteIt()   { return [this] { ++calls; widget.reset(); }; }
};

TEST (WidgetLifetime, SvgButtonClickMayDeleteTheButton)
{
    const auto face = createButtonFaceDrawable (juce::Colours::black, {}, 40.0f, 0.0f);

    for (const auto right : { false, true })
    {
        Owned<SvgButton> owner;
        owner.widget = std::make_unique<SvgButton> ("b", "x", *face, juce::Font (12.0f), juce::Colours::white, 12.0f,
                                                    0.0f, 0.0f, 0.0f, false, owner.deleteIt());
        owner.widget->onRightClick = [&owner] (const juce::MouseEvent&) { owner.deleteIt()(); };
        // A click can lead to another onMouseEnter call, so a callback is set here to let that
        // path run after the deletion.
        owner.widget->onMouseEnter = [] {};
        owner.widget->setVisible (true);

        // This reference dangles once the click returns, so the checks read the owner instead.
        auto& button = *owner.widget;
        ViewEvents::click (button, { 5.0f, 5.0f }, right ? ViewEvents::rightButton : ViewEvents::leftButton);
        EXPECT_EQ (owner.widget, nullptr);
        EXPECT_EQ (owner.calls, 1);
        pumpMessagesFor (20);
    }
}

TEST (WidgetLifetime, ControlButtonRightClickMayDeleteTheButton)
{
    Owned<TavikControlButton> owner;
    owner.widget = std::make_unique<TavikControlButton> ("x", juce::Colours::grey);
    owner.widget->onRightClick = [&owner] (const juce::MouseEvent&) { owner.deleteIt()(); };
    owner.widget->setVisible (true);

    ViewEvents::click (*owner.widget, { 5.0f, 5.0f }, ViewEvents::rightButton);
    EXPECT_EQ (owner.widget, nullptr);
}

TEST (WidgetLifetime, HotspotClickMayDeleteTheHotspot)
{
    Owned<TransparentHotspot> owner;
    owner.widget = std::make_unique<TransparentHotspot>();
    owner.widget->setSize (10, 10);
    owner.widget->onClick = owner.deleteIt();

    ViewEvents::click (*owner.widget, { 5.0f, 5.0f });
    EXPECT_EQ (owner.widget, nullptr);
}

TEST (WidgetLifetime, TextInputCallbacksMayDeleteTheField)
{
    for (const auto onCommitDeletes : { true, false })
    {
        Owned<TextInput> owner;
        owner.widget = std::make_unique<TextInput> ("abc", juce::Font (14.0f), nullptr, 150.0f, 22.0f, 14.0f);
        owner.widget->setVisible (true);
        owner.widget->showEditor();
        auto* editor = owner.widget->getCurrentTextEditor();

        if (onCommitDeletes)
        {
            owner.widget->onCommit = owner.deleteIt();
            // The call goes through the Component base, where this virtual is public; the widget's
            // own override still runs.
            static_cast<juce::Component&> (*owner.widget).inputAttemptWhenModal();
        }
        else
        {
            owner.widget->onChange = [&owner] (const juce::String&) { owner.deleteIt()(); };
            editor->insertTextAtCaret ("d");
            // The change notice may arrive through the message queue rather than inside the insert
            // call, hence the wait.
            pumpMessagesUntil ([&] { return owner.widget == nullptr; }, 1000);
        }

        EXPECT_EQ (owner.widget, nullptr) << "onCommit deletes " << onCommitDeletes;
        pumpMessagesFor (20);
    }
}
}
