#pragma once

#include <juce_core/juce_core.h>

// Where this platform keeps the product's files. On Linux the installed components live in
// /opt/tavik-sampler, user settings under the XDG config folder, caches under the XDG cache folder
// and the user's data under the XDG Documents folder.
namespace PlatformFolders
{
    // The folder that holds the installed components (encoders, model files, helper programs).
    juce::File getProductFolder();

    // Tests point the product folder somewhere else; an empty file restores the installed one.
    void setProductFolderOverrideForTests (const juce::File& folder);

    // $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    juce::File getUserConfigFolder();

    // $XDG_CACHE_HOME when it is an absolute path, else ~/.cache.
    juce::File getUserCacheFolder();

    // $XDG_RUNTIME_DIR when it is an absolute path (the user's private runtime folder), else the
    // user cache folder.
    juce::File getUserRuntimeFolder();

    // The user's Documents folder (XDG_DOCUMENTS_DIR, else ~/Documents).
    juce::File getUserDocumentsFolder();

    // The user's desktop folder (XDG_DESKTOP_DIR, else ~/Desktop), which receives screenshots.
    juce::File getUserDesktopFolder();

    // The first executable file of that name in the folders of $PATH; empty when there is none.
    juce::File findExecutableOnPath (const juce::String& name);

    // The distribution's own program folder (/usr/bin), the last place an encoder is looked for.
    juce::File getSystemProgramFolder();

    // Tests point the program folder somewhere else; an empty file restores /usr/bin.
    void setSystemProgramFolderOverrideForTests (const juce::File& folder);

    // That program in the system program folder when it is an executable file; empty otherwise.
    juce::File findSystemProgram (const juce::String& name);
}
