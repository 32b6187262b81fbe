#include "PathKind.h"

#include <cerrno>
#include <sys/stat.h>

PathKind kindOfPath (const juce::String& fullPath)
{
    struct stat info {};

    if (! fullPath.startsWithChar ('/') || ::stat (fullPath.toRawUTF8(), &info) != 0)
        return PathKind::missing;

    return S_ISREG (info.st_mode) ? PathKind::regularFile : PathKind::other;
}

juce::String whyNotARegularFile (const juce::String& fullPath)
{
    struct stat info {};

    if (fullPath.startsWithChar ('/') && ::stat (fullPath.toRawUTF8(), &info) == 0)
        return S_ISREG (info.st_mode) ? juce::String() : juce::String ("it is not a file");

    const auto loops = errno == ELOOP;
    struct stat link {};

    if (fullPath.startsWithChar ('/') && ::lstat (fullPath.toRawUTF8(), &link) == 0 && S_ISLNK (link.st_mode))
        return loops ? "it is a link that loops back on itself" : "it is a link that leads nowhere";

    return "the file was not found";
}
