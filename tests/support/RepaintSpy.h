#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// Counts the repaints a view asks for (its own and its children's), without a display. Only a
// visible view repaints, so make the watched view visible. While the spy watches, the view paints
// as usual; the spy is removed when it goes out of scope.
class RepaintSpy
{
public:
    explicit RepaintSpy (juce::Component& watched);
    ~RepaintSpy();

    int count() const noexcept                     { return record->count; }
    juce::Rectangle<int> area() const noexcept     { return record->area; }   // union of the requests
    const std::vector<juce::Rectangle<int>>& areas() const noexcept { return record->areas; }   // each request
    void reset() noexcept                          { *record = {}; }

private:
    struct Record
    {
        int count = 0;
        juce::Rectangle<int> area;
        std::vector<juce::Rectangle<int>> areas;
    };

    juce::Component::SafePointer<juce::Component> watched;
    std::shared_ptr<Record> record = std::make_shared<Record>();

    JUCE_DECLARE_NON_COPYABLE (RepaintSpy)
};
