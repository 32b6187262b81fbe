#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A backdrop behind a screen's views that paints every pixel of itself. A view in front of it that
// keeps one opaque picture of its own area asks the backdrop to paint that area into the picture
// (paintBehind) and covers itself: the backdrop then leaves the covered area to the view, so a
// repaint there copies the view's picture once instead of laying the backdrop and the view's
// layers over each other. Nothing between the backdrop and a covering view may paint in the view's
// area.
//
// Threads: the message thread.
class OpaqueBackdrop
{
public:
    virtual ~OpaqueBackdrop();

    // The nearest backdrop behind `view`, among the children lying behind it or behind one of its
    // ancestors; null when there is none. It is found when the view joins its parents, before
    // they are laid out: the backdrop is expected to span them.
    static OpaqueBackdrop* behind (juce::Component& view);

    // Paints the backdrop's look of `view`'s area into g, which is set up in view's coordinates.
    virtual void paintBehind (juce::Graphics& g, const juce::Component& view) = 0;

    // Where `view`'s top left corner lies in the backdrop.
    juce::Point<float> cornerOf (const juce::Component& view) const { return backdrop.getLocalPoint (&view, juce::Point<float>()); }

    // Counts the changes of the backdrop's look: a picture of it is drawn again when this moves on.
    int getRevision() const noexcept { return revision; }

    // A view covers its area until it is removed or destroyed, while it and its parents up to the
    // backdrop's are visible.
    void addCover (juce::Component& view);
    void removeCover (juce::Component& view);

    // Takes the covered areas out of g's clip (g in the backdrop's coordinates); false when nothing
    // is left to paint.
    bool excludeCovers (juce::Graphics& g) const;

protected:
    explicit OpaqueBackdrop (juce::Component& self) noexcept : backdrop (self) {}

    void lookChanged() noexcept { ++revision; }

private:
    bool covering (const juce::Component& view) const;

    juce::Component& backdrop;
    juce::Array<juce::Component::SafePointer<juce::Component>> covers;
    int revision = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (OpaqueBackdrop)
    JUCE_DECLARE_NON_COPYABLE (OpaqueBackdrop)
};
