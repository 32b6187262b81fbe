#include "PathKind.h"

#include <sys/stat.h>

PathKind kindOfPath (const juce::String& fullPath)
{
    struct stat info {};

    if (! fullPath.startsWithChar ('/') || ::stat (fullPath.toRawUTF8(), &info) != 0)
        return PathKind::missing;

    return S_ISREG (info.st_mode) ? PathKind::regularFile : PathKind::other;
}
