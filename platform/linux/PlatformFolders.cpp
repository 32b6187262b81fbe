#include "PlatformFolders.h"

namespace PlatformFolders
{
namespace
{
    juce::SpinLock overrideLock;
    juce::File productFolderOverride;

    juce::File xdgFolder (const char* variable, const char* fallback)
    {
        const auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

        if (juce::File::isAbsolutePath (value))
            return juce::File (value);

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (fallback);
    }
}

juce::File getProductFolder()
{
    {
        const juce::SpinLock::ScopedLockType lock (overrideLock);

        if (productFolderOverride != juce::File())
            return productFolderOverride;
    }

    return juce::File ("/opt/tavik-sampler");
}

void setProductFolderOverrideForTests (const juce::File& folder)
{
    const juce::SpinLock::ScopedLockType lock (overrideLock);
    productFolderOverride = folder;
}

juce::File getUserConfigFolder()    { return xdgFolder ("XDG_CONFIG_HOME", ".config"); }
juce::File getUserCacheFolder()     { return xdgFolder ("XDG_CACHE_HOME", ".cache"); }

juce::File getUserDocumentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
}
