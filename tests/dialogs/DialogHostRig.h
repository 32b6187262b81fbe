#pragma once

#include "support/DesktopWindowTest.h"
#include "support/JuceTestEnvironment.h"
#include "support/ViewContextRig.h"

#include "ui/dialogs/ConfirmationDialog.h"
#include "ui/dialogs/DialogsSection.h"
#include "ui/widgets/TKAlertWindow.h"

#include <memory>

// The message of an alert window, as it gives it to accessibility clients ("Title. Message").
inline juce::String messageOf (const juce::AlertWindow& dialog)
{
    return dialog.getDescription().fromFirstOccurrenceOf (dialog.getName() + ". ", false, false);
}

// A dialog host on a stand-in editor of the design size, over a view context without a processor.
// Tests move it on with tick(); those that click show the editor in a window first.
class DialogHostTest : public DesktopWindowTest
{
protected:
    using Item = DialogsSection::Item;

    void SetUp() override
    {
        DesktopWindowTest::SetUp();
        editor().setSize (1484, 848);
        makeHost();
    }

    void TearDown() override
    {
        host.reset();
        DesktopWindowTest::TearDown();
    }

    juce::Component& editor()                 { return rig.editorServices.window; }
    DialogRequest& requests()                 { return rig.status->dialogs; }
    JobFlags& jobs()                          { return rig.status->jobs; }

    void makeHost()
    {
        host = std::make_unique<DialogsSection> (rig.context);
        editor().addAndMakeVisible (*host);
    }

    void tick()
    {
        host->tick();
        settle (10);
    }

    ConfirmationDialog* confirmation (Item item) const   { return dynamic_cast<ConfirmationDialog*> (host->getDialog (item)); }
    TKAlertWindow* alert (Item item) const               { return dynamic_cast<TKAlertWindow*> (host->getDialog (item)); }

    // Clicks a button of an open dialog through the window (the editor must be shown).
    void press (juce::Button* button)
    {
        ASSERT_NE (button, nullptr);
        click (*button, button->getLocalBounds().getCentre());
        settle (30);
    }

    ViewContextRig rig;
    std::unique_ptr<DialogsSection> host;
};
