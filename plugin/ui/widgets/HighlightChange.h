#pragma once

#include <functional>

// Buttons learn that the pointer came or went when they are painted: a paint whose highlighted
// state differs from the last one painted stores it and tells the owner.
inline void reportHighlightChange (bool highlighted, bool& lastHighlighted,
                                   const std::function<void (bool)>& onHighlightChanged)
{
    if (highlighted == lastHighlighted)
        return;

    lastHighlighted = highlighted;

    if (onHighlightChanged != nullptr)
        onHighlightChanged (highlighted);
}
