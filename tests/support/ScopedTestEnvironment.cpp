/*
 * Changes process-wide settings on construction and undoes them on destruction: environment
 * variables get their saved values back, while folder overrides are set to an empty File.
 */
#include "ScopedTestEnvironment.h"

#include "platform/linux/PlatformFolders.h"

#include <cstdlib>

namespace
{
    // Each variable the constructor changes has to be listed here, or the destructor would not
    // restore it.
    constexpr const char* variables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR", "PATH" };
}

ScopedTemporaryHome::ScopedTemporaryHome()
    : home (folder.getFile())
{
    // TemporaryFile only picks an unused path, so the folder has to be made here.
    home.createDirectory();

    // A variable that was unset gets no entry, which tells the destructor to unset it again.
    for (auto* name : variables)
        if (const auto* value = std::getenv (name))
            saved.set (name, value);

    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_CACHE_HOME");
    unsetenv ("XDG_DOCUMENTS_DIR");
    unsetenv ("XDG_RUNTIME_DIR");
    setenv ("PATH", home.getChildFile ("bin").getFullPathName().toRawUTF8(), 1);
    PlatformFolders::setSystemProgramFolderOverrideForTests (home.getChildFile ("usr-bin"));
}

ScopedTemporaryHome::~ScopedTemporaryHome()
{
    for (auto* name : variables)
    {
        if (saved.containsKey (name))
            setenv (name, saved[name].toRawUTF8(), 1);
        else
            unsetenv (name);
    }

    PlatformFolders::setSystemProgramFolderOverrideForTests ({});
    home.deleteRecursively();
}

ScopedProductFolder::ScopedProductFolder (const juce::File& folder)
{
    PlatformFolders::setProductFolderOverrideForTests (folder);
}

ScopedProductFolder::~ScopedProductFolder()
{
    PlatformFolders::setProductFolderOverrideForTests ({});
}
