/*
 * Snapshots a component through the shared paint and PNG helpers.
 */
#include "ComponentSnapshot.h"

#include "ViewImages.h"

juce::File writeComponentSnapshot (juce::Component& component, const juce::String& name)
{
    // An extension in the name is replaced: "a.b" becomes "a.png".
    const auto file = getTestOutputFolder().getChildFile (name).withFileExtension ("png");
    return writePng (paintView (component), file) ? file : juce::File();
}
