// A second program for the drag-to-host test, standing in for a host: a window at the given
// screen rectangle that takes dropped files. It prints "dropped <path>" for each file dropped on
// it and ends after a drop, or after the given seconds without one. A program of its own because
// the desktop's drag protocol runs between programs: inside one program the pointer's events
// during a drag reach the source window only while the pointer is over it.
//
// Usage: drop_target_window x y width height seconds
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
struct DropTarget : juce::Component, juce::FileDragAndDropTarget, juce::Timer
{
    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }

    void filesDropped (const juce::StringArray& files, int, int) override
    {
        for (const auto& file : files)
            std::cout << "dropped " << file << std::endl;

        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }
    void timerCallback() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};
}

int main (int argc, char** argv)
{
    if (argc < 6)
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    DropTarget target;
    target.setBounds (std::atoi (argv[1]), std::atoi (argv[2]), std::atoi (argv[3]), std::atoi (argv[4]));
    target.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    target.setVisible (true);
    target.startTimer (std::atoi (argv[5]) * 1000);
    juce::MessageManager::getInstance()->runDispatchLoop();
    target.removeFromDesktop();
    return 0;
}
