#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Every file chooser of the plug-in. It is the framework's own browser in a box that is a child of
// the editor, not a window of its own, so that it opens over the editor, at the editor's scale,
// also inside a host's embedded plug-in window; and it hands the host its main window back when it
// finishes (HostMainWindowKeeper).
//
// Threads: the message thread.
class TavikFileChooser : public juce::FileChooser
{
public:
    TavikFileChooser (const juce::String& boxTitle, const juce::File& initialFileOrFolder, const juce::String& patterns,
                      juce::Component& editor, float scale);

    // Opens the box over the editor; the callback (not empty) runs once the user chose or cancelled.
    void launchAsync (int flags, std::function<void (const juce::FileChooser&)> callback);

    // The box while it is open (null before the launch and after it finished).
    juce::FileChooserDialogBox* findBox() const;

private:
    void placeOverEditor();
    static juce::FileBrowserComponent* findBrowser (juce::Component& c);

    juce::Component::SafePointer<juce::Component> editor;
    float scale;
};
