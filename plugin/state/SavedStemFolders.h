#pragma once

#include "core/StemCacheRecord.h"

#include <juce_core/juce_core.h>

// The stem-cache track folders that a saved state names with its stems saved. A clean-up of the
// session's stem cache (quit, new project, project open) never removes them: the saved project, or
// the session the host saved, reads its stems back from there instead of separating again.
//
// Threads: any (the project file is read on the message thread).
namespace SavedStemFolders
{
    // The folders of the table's records whose stems are saved.
    juce::StringArray ofTable (const StemCacheTable& table);

    // The folders the project file in sessionFolder names, among stemCacheRoot's track folders;
    // none when there is no project file or it cannot be read.
    juce::StringArray ofProject (const juce::File& sessionFolder, const juce::File& stemCacheRoot);
}
