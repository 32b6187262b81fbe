#include "ComponentSnapshot.h"

juce::File getTestOutputFolder()
{
    const juce::File folder (TAVIK_TEST_OUTPUT_DIR);
    folder.createDirectory();
    return folder;
}

juce::File writeComponentSnapshot (juce::Component& component, const juce::String& name)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    const auto file = getTestOutputFolder().getChildFile (name).withFileExtension ("png");
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return {};

    return file;
}
