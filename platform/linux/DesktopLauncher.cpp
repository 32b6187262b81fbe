#include "DesktopLauncher.h"

#include "PlatformFolders.h"
#include "SpawnedProcess.h"

namespace DesktopLauncher
{
namespace
{
    juce::Result launchHandler (const juce::String& target)
    {
        const auto opener = PlatformFolders::findExecutableOnPath ("xdg-open");

        if (opener == juce::File())
            return juce::Result::fail ("Cannot open \"" + target + "\": xdg-open was not found.");

        // Detached: the handler may go on to run a browser or file manager that outlives us, and
        // it is never left a zombie of the host.
        if (SpawnedProcess::startDetached ({ opener.getFullPathName(), target }).failed())
            return juce::Result::fail ("Cannot open \"" + target + "\": xdg-open could not be started.");

        return juce::Result::ok();
    }
}

juce::Result openLink (const juce::URL& link)
{
    const auto text = link.toString (true);
    const auto scheme = text.upToFirstOccurrenceOf (":", false, false).toLowerCase();

    if (scheme != "http" && scheme != "https")
        return juce::Result::fail ("Only web links can be opened: \"" + text + "\".");

    if (link.getDomain().isEmpty())
        return juce::Result::fail ("The link has no host: \"" + text + "\".");

    return launchHandler (text);
}

juce::Result openFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return juce::Result::fail ("The folder does not exist: \"" + folder.getFullPathName() + "\".");

    // An absolute path begins with '/', so the handler cannot take it for an option.
    return launchHandler (folder.getFullPathName());
}

juce::Result revealInFileManager (const juce::File& fileOrFolder)
{
    if (fileOrFolder.isDirectory())
        return openFolder (fileOrFolder);

    if (! fileOrFolder.existsAsFile())
        return juce::Result::fail ("The file does not exist: \"" + fileOrFolder.getFullPathName() + "\".");

    return openFolder (fileOrFolder.getParentDirectory());
}

juce::Result openDocument (const juce::File& file)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("The file does not exist: \"" + file.getFullPathName() + "\".");

    // An absolute path begins with '/', so the handler cannot take it for an option.
    return launchHandler (file.getFullPathName());
}
}
