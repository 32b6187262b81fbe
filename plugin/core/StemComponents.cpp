/*
 * Looks for the files stem separation needs and turns the first gap into a clause for the user.
 * refresh asks whether the system can run the helper, then lets installed build the paths and
 * check test them, and writes the outcome to the session status. refreshWhileMissing reads back
 * only the availability flag to decide whether another look is needed.
 */
#include "StemComponents.h"

#include "ApplicationPaths.h"
#include "SessionStatus.h"
#include "platform/linux/PlatformCapabilities.h"
#include "platform/linux/PlatformFolders.h"

#include <sys/stat.h>

namespace
{
    // A path without a slash comes back whole. An empty path gives an empty name, and refresh
    // relies on that to tell "no path" from "no file".
    juce::String nameOf (const juce::String& path)
    {
        return path.fromLastOccurrenceOf ("/", false, false);
    }
}

bool StemComponents::isPresentFile (const juce::String& path, bool mustHaveContent)
{
    struct stat info {};

    // stat follows symbolic links, so a link counts as what it points to and a dangling one as
    // absent.
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && ! S_ISDIR (info.st_mode)
        && (! mustHaveContent || info.st_size > 0);
}

juce::String StemComponents::folderOf (const juce::String& path)
{
    const auto slash = path.lastIndexOfChar ('/');
    // "/opt/a.bin" has its last slash at 4 and gives "/opt"; without a slash the index -1 is
    // raised to 0 and the folder is empty.
    return slash == 0 ? juce::String ("/") : path.substring (0, juce::jmax (0, slash));
}

juce::String StemComponents::Check::describe() const
{
    switch (missing)
    {
        case Missing::none:              return {};
        case Missing::unsupportedSystem: return "this system cannot run the stem separation helper";
        case Missing::productFolder:     return "the folder " + folder + ", where the stem separation helper, its runtime and the model are looked for, does not exist";
        case Missing::helper:            return "the stem separation helper " + file + " is not in " + folder;
        case Missing::runtime:           return "the inference runtime " + file + " is not in " + folder;
        case Missing::modelXml:
        case Missing::modelBin:          return "the Demucs model file " + file + " is missing or empty in " + folder;
    }

    return {};
}

StemComponents StemComponents::installed()
{
    return { ApplicationPaths::getStemHelperExecutable().getFullPathName(),
             ApplicationPaths::getOpenVinoRuntimeLibrary().getFullPathName(),
             ApplicationPaths::getStemModelXmlFile().getFullPathName(),
             ApplicationPaths::getStemModelBinFile().getFullPathName() };
}

StemComponents::Check StemComponents::check() const
{
    const struct { const juce::String& path; Missing missing; bool mustHaveContent; } files[] {
        { helperPath, Missing::helper, false },
        { runtimePath, Missing::runtime, false },
        { modelXmlPath, Missing::modelXml, true },
        { modelBinPath, Missing::modelBin, true },
    };

    for (const auto& f : files)
        if (! isPresentFile (f.path, f.mustHaveContent))
            return { f.missing, nameOf (f.path), folderOf (f.path) };

    return {};
}

bool StemComponents::refresh (SessionStatus& status)
{
    // On an unsupported system no file is looked at, so that reason wins even when files are
    // missing too.
    auto result = PlatformCapabilities::systemSupportsStemSeparation() ? installed().check()
                                                                        : Check { Missing::unsupportedSystem, {}, {} };

    // Without the product folder every path is empty: the folder itself is what is missing.
    if (result.missing == Missing::helper && result.file.isEmpty())
        result = { Missing::productFolder, {}, PlatformFolders::getProductFolder().getFullPathName() };

    status.stemEngineCheck.set (result);
    // The flag follows the details, so they are already stored when it changes.
    status.stemEngineAvailable = result.available();
    return result.available();
}

bool StemComponents::refreshWhileMissing (SessionStatus& status)
{
    return status.stemEngineAvailable.load() || refresh (status);
}
