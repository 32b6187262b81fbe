#include "RepaintSpy.h"

namespace
{
// A view's cached image hears of every repaint of the view before the repaint goes on to the
// parent; this one records it and keeps painting the view directly.
struct RecordingImage final : juce::CachedComponentImage
{
    template <typename Record>
    RecordingImage (juce::Component& c, std::shared_ptr<Record> r)
        : component (c),
          onInvalidate ([r] (juce::Rectangle<int> area) { ++r->count; r->area = r->area.getUnion (area); r->areas.push_back (area); })
    {
    }

    void paint (juce::Graphics& g) override        { component.paintEntireComponent (g, false); }
    bool invalidateAll() override                  { onInvalidate (component.getLocalBounds()); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override   { onInvalidate (area); return true; }
    void releaseResources() override               {}

    juce::Component& component;
    std::function<void (juce::Rectangle<int>)> onInvalidate;
};
}

RepaintSpy::RepaintSpy (juce::Component& c)
    : watched (&c)
{
    c.setCachedComponentImage (new RecordingImage (c, record));
    reset();   // installing the image repaints the view
}

RepaintSpy::~RepaintSpy()
{
    if (watched != nullptr)
        watched->setCachedComponentImage (nullptr);
}
