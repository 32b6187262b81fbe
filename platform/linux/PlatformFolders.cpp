/*
 * Works out folders from the environment with fixed fallbacks, and looks up executable programs in
 * them. Two folders can also be overridden at run time; those overrides are the only shared state,
 * guarded by one spin lock. Nothing is cached, so each call reads the environment and the
 * overrides afresh.
 */
#include "PlatformFolders.h"

#include <unistd.h>

namespace PlatformFolders
{
namespace
{
    // Held for every read and write of the two overrides below, since juce::File holds a string
    // that must not be copied while another thread assigns it.
    juce::SpinLock overrideLock;
    juce::File productFolderOverride;
    juce::File systemProgramFolderOverride;

    // A folder a test chose, else the installed one.
    juce::File overriddenOr (const juce::File& folderOverride, const juce::File& installed)
    {
        // The override arrives by reference, so it is first read here, under the lock; passing it
        // by value would copy it before the lock was taken.
        const juce::SpinLock::ScopedLockType lock (overrideLock);
        return folderOverride != juce::File() ? folderOverride : installed;
    }

    bool isExecutableFile (const juce::File& file)
    {
        // X_OK on a folder means it may be searched, so access alone would accept a folder of that
        // name.
        return file.existsAsFile() && access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
    }

    juce::File xdgFolder (const char* variable, const char* fallback)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

        // An unset, empty or relative value falls through to the home folder; a relative one would
        // otherwise depend on the current directory.
        if (juce::File::isAbsolutePath (value))
            return juce::File (value);

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallback);
    }
}

juce::File getProductFolder()
{
    const auto moved = juce::SystemStats::getEnvironmentVariable (productFolderVariable, {});
    // The override wins over the variable, and the variable over the built-in path.
    return overriddenOr (productFolderOverride, juce::File (juce::File::isAbsolutePath (moved) ? moved : "/opt/tavik-sampler"));
}

void setProductFolderOverrideForTests (const juce::File& folder)
{
    const juce::SpinLock::ScopedLockType lock (overrideLock);
    productFolderOverride = folder;
}

juce::File getUserConfigFolder()    { return xdgFolder ("XDG_CONFIG_HOME", ".config"); }
juce::File getUserCacheFolder()     { return xdgFolder ("XDG_CACHE_HOME", ".cache"); }

juce::File getUserRuntimeFolder()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    return juce::File::isAbsolutePath (value) ? juce::File (value) : getUserCacheFolder();
}

juce::File getUserDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File getUserDesktopFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory);
}

juce::File findExecutableOnPath (const juce::String& name)
{
    // A '/' would let the name lead out of the folder being searched.
    if (name.isEmpty() || name.containsChar ('/'))
        return {};

    for (const auto& folder : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
    {
        // Skips empty entries, as in "/usr/bin::/bin", and relative ones, so the current directory
        // is never searched.
        if (! juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile (name);

        if (isExecutableFile (candidate))
            return candidate;
    }

    return {};
}

juce::File getSystemProgramFolder()
{
    return overriddenOr (systemProgramFolderOverride, juce::File ("/usr/bin"));
}

void setSystemProgramFolderOverrideForTests (const juce::File& folder)
{
    const juce::SpinLock::ScopedLockType lock (overrideLock);
    systemProgramFolderOverride = folder;
}

juce::File findSystemProgram (const juce::String& name)
{
    if (name.isEmpty() || name.containsChar ('/'))
        return {};

    // Goes through the getter so that an override applies here too.
    const auto candidate = getSystemProgramFolder().getChildFile (name);
    return isExecutableFile (candidate) ? candidate : juce::File();
}
}
