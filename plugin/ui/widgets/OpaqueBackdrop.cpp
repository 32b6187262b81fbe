/*
 * Finds the backdrop behind a view and cuts the areas of covering views out of the backdrop's
 * painting. Covers are held as weak pointers, so a destroyed view is skipped until its entry is
 * purged.
 */
#include "OpaqueBackdrop.h"

OpaqueBackdrop::~OpaqueBackdrop() = default;

OpaqueBackdrop* OpaqueBackdrop::behind (juce::Component& view)
{
    for (auto* child = &view, *parent = view.getParentComponent(); parent != nullptr; child = parent, parent = parent->getParentComponent())
    {
        // Later children lie in front, so counting down from the child's own index meets the
        // nearest backdrop behind it first.
        for (auto i = parent->getIndexOfChildComponent (child); --i >= 0;)
            if (auto* found = dynamic_cast<OpaqueBackdrop*> (parent->getChildComponent (i)))
                return found;
    }

    return nullptr;
}

void OpaqueBackdrop::addCover (juce::Component& view)
{
    // Removing first keeps a view from being listed twice.
    removeCover (view);
    covers.add (&view);
}

void OpaqueBackdrop::removeCover (juce::Component& view)
{
    covers.removeIf ([&view] (const juce::Component::SafePointer<juce::Component>& c) { return c == nullptr || c.getComponent() == &view; });
}

// Asked of the views' own flags, never of the display server: a hidden page's view covers nothing.
bool OpaqueBackdrop::covering (const juce::Component& view) const
{
    // The walk up succeeds only on reaching this parent, whose own visibility is not checked; a
    // view outside it covers nothing.
    const auto* top = backdrop.getParentComponent();

    for (const auto* c = &view; c != nullptr; c = c->getParentComponent())
    {
        if (c == top)
            return true;

        if (! c->isVisible())
            return false;
    }

    return false;
}

bool OpaqueBackdrop::excludeCovers (juce::Graphics& g) const
{
    for (const auto& cover : covers)
        if (cover != nullptr && covering (*cover))
            g.excludeClipRegion (backdrop.getLocalArea (cover, cover->getLocalBounds()));

    return ! g.isClipEmpty();
}
