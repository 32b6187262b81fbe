#include "IconThemeLookup.h"

#include <cstdlib>

namespace TavikCapture
{
namespace
{
    const char* const sizeFolders[] = { "32x32", "48x48", "64x64", "96x96", "128x128", "256x256", "512x512",
                                        "scalable", "24x24", "22x22", "16x16" };
    const char* const extensions[] = { ".png", ".svg" };

    juce::String environment (const char* name, const juce::String& fallback)
    {
        const auto* value = std::getenv (name);
        return value != nullptr && *value != 0 ? juce::String::fromUTF8 (value) : fallback;
    }

    juce::Array<juce::File> dataFolders()
    {
        juce::Array<juce::File> folders;
        const auto home = environment ("HOME", {});
        folders.add (juce::File (environment ("XDG_DATA_HOME", home + "/.local/share")));

        for (const auto& folder : juce::StringArray::fromTokens (environment ("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ":", {}))
            if (juce::File::isAbsolutePath (folder))
                folders.add (juce::File (folder));

        return folders;
    }

    juce::File firstExisting (const juce::File& folder, const juce::String& name)
    {
        for (const auto* extension : extensions)
            if (const auto file = folder.getChildFile (name + extension); file.existsAsFile())
                return file;
        return {};
    }
}

bool isPlainIconName (const juce::String& iconName)
{
    return iconName.isNotEmpty() && iconName.length() <= maxIconNameLength && ! iconName.startsWithChar ('.')
        && iconName.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._+-");
}

juce::File findApplicationIcon (const juce::String& iconName)
{
    if (! isPlainIconName (iconName))
        return {};

    const auto folders = dataFolders();

    for (const auto* size : sizeFolders)
        for (const auto& folder : folders)
            if (const auto file = firstExisting (folder.getChildFile ("icons/hicolor").getChildFile (size).getChildFile ("apps"), iconName);
                file != juce::File())
                return file;

    for (const auto& folder : folders)
        if (const auto file = firstExisting (folder.getChildFile ("pixmaps"), iconName); file != juce::File())
            return file;

    return {};
}
}
