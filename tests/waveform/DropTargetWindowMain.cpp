// A second program for the drag-to-host test, standing in for a host: a window at the given
// screen rectangle that takes dropped files. It prints "dropped <path>" for each file dropped on
// it and ends after a drop, or after the given seconds without one. A program of its own because
// the desktop's drag protocol runs between programs: inside one program the pointer's events
// during a drag reach the source window only while the pointer is over it.
//
// Its window is one the window manager leaves alone (as the framework's menus are), so that it
// shows exactly at the given rectangle, over whatever is there, and never takes the focus from the
// test's window: a managed window may be placed elsewhere (the window manager chooses the place of
// a window mapped before the framework moves it), over the card the test is about to press.
//
// It adds a line to the report file when the display shows its window at the given rectangle
// ("shown") and when a drag over it has reached it with its files ("over": it has answered the
// drag, so a drop now lands), so that the test waits for each instead of for a fixed time.
//
// Usage: drop_target_window x y width height seconds report-file
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xlib.h>

#include <iostream>
#include <memory>

namespace
{
struct DropTarget : juce::Component, juce::FileDragAndDropTarget, juce::Timer
{
    explicit DropTarget (juce::File reportFile) : report (std::move (reportFile)) {}

    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void fileDragEnter (const juce::StringArray&, int, int) override { note ("over"); }
    void fileDragMove (const juce::StringArray&, int, int) override { note ("over"); }

    void filesDropped (const juce::StringArray& files, int, int) override
    {
        for (const auto& file : files)
            std::cout << "dropped " << file << std::endl;

        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslategrey); }

    void timerCallback() override
    {
        if (shownWhereAsked())
            note ("shown");

        if (juce::Time::getMillisecondCounter() >= deadline)
            juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    // Whether the display has the window mapped at its bounds; asked on a connection of our own.
    bool shownWhereAsked() const
    {
        auto* peer = getPeer();

        if (display == nullptr || peer == nullptr)
            return false;

        const auto window = (::Window) reinterpret_cast<uintptr_t> (peer->getNativeHandle());
        XWindowAttributes attributes {};
        int x = 0, y = 0;
        ::Window child = 0;

        return XGetWindowAttributes (display.get(), window, &attributes) != 0 && attributes.map_state == IsViewable
            && XTranslateCoordinates (display.get(), window, DefaultRootWindow (display.get()), 0, 0, &x, &y, &child)
            && juce::Point<int> (x, y) == getScreenPosition();
    }

    // Each line once.
    void note (const juce::String& line)
    {
        if (! noted.contains (line))
            report.appendText (line + "\n");

        noted.addIfNotAlreadyThere (line);
    }

    juce::File report;
    juce::StringArray noted;
    juce::uint32 deadline = 0;
    std::unique_ptr<Display, decltype (&XCloseDisplay)> display { XOpenDisplay (nullptr), &XCloseDisplay };
};
}

int main (int argc, char** argv)
{
    if (argc < 7)
        return 2;

    const juce::ScopedJuceInitialiser_GUI juce;
    DropTarget target { juce::File (argv[6]) };
    target.setBounds (std::atoi (argv[1]), std::atoi (argv[2]), std::atoi (argv[3]), std::atoi (argv[4]));
    target.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    target.setVisible (true);
    target.deadline = juce::Time::getMillisecondCounter() + (juce::uint32) std::atoi (argv[5]) * 1000;
    target.startTimer (10);
    juce::MessageManager::getInstance()->runDispatchLoop();
    target.removeFromDesktop();
    return 0;
}
