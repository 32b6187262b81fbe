#pragma once

#include <juce_core/juce_core.h>

// Where this platform keeps the product's files: the one place every other path is built from. On
// Linux the installed components live in /opt/tavik-sampler, user settings under the XDG config
// folder, caches under the XDG cache folder and the user's data under the XDG Documents folder.
// The environment moves all of them: $TAVIK_PRODUCT_FOLDER the product folder, $HOME and
// the XDG variables the user's folders. Tests and the headless demo point both at private folders
// (tests/support/PrivateTestFolders, tests/hosts/host_common.sh), so that they never see what is
// installed on the machine nor touch the user's files.
namespace PlatformFolders
{
    // The folder that holds the installed components (encoders, model files, the inference runtime,
    // helper programs): $TAVIK_PRODUCT_FOLDER when it is an absolute path, else
    // /opt/tavik-sampler.
    juce::File getProductFolder();

    // The environment variable that moves the product folder.
    constexpr const char* productFolderVariable = "TAVIK_PRODUCT_FOLDER";

    // A test points the product folder at a folder of its own for a while (the environment cannot be
    // changed safely while other threads read it); an empty file restores the environment's choice.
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
