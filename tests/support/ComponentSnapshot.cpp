#include "ComponentSnapshot.h"

#include "ViewImages.h"

juce::File getTestOutputFolder()
{
    const juce::File folder (TAVIK_TEST_OUTPUT_DIR);
    folder.createDirectory();
    return folder;
}

juce::File writeComponentSnapshot (juce::Component& component, const juce::String& name)
{
    const auto file = getTestOutputFolder().getChildFile (name).withFileExtension ("png");
    return writePng (paintView (component), file) ? file : juce::File();
}
