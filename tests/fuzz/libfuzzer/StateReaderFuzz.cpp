// libFuzzer target: one input is a project file (first byte 'P') or a host state blob (any other),
// as the state fuzzer keeps its inputs, read as the processor's restore and the project card read
// them, into a session model alone.

#include "core/SessionModel.h"
#include "state/HostStateBlob.h"
#include "state/PluginStateReader.h"
#include "state/ProjectLibrary.h"
#include "platform/linux/PrivateFiles.h"

#include <cstdio>

namespace
{
const juce::File& sessionFolder()
{
    // Private to this process: libFuzzer's fork mode runs several side by side.
    static const PrivateTemporaryFolder folder ("tavik-state-fuzz_");
    return folder.getFolder();
}

juce::ValueTree openProject (const juce::uint8* data, size_t size)
{
    const auto file = sessionFolder().getChildFile ("Project.tavikproject");

    if (auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb"))
    {
        std::fwrite (data, 1, size, out);
        std::fclose (out);
    }

    ProjectLibrary::readProjectListEntry (file);
    juce::ValueTree loaded;
    return ProjectLibrary::loadProjectState (sessionFolder(), loaded).wasOk() ? loaded : juce::ValueTree();
}
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    if (size < 1)
        return 0;

    const auto isProject = data[0] == 'P';
    const auto tree = isProject ? openProject (data + 1, size - 1) : HostStateBlob::read (data + 1, (int) (size - 1));

    static SessionModel model;

    if (isProject && tree.isValid())
        model.resetToDefaultState();

    if (const auto internal = tree.getChildWithName ("InternalState");
        internal.isValid() && tree.getChildWithName ("ParameterState").isValid())
        PluginStateReader::restoreInternalState (model, internal);

    // Names read from the input are pooled for the life of the process; drop those no longer
    // used, so the pool does not grow with every name the fuzzer makes up.
    juce::StringPool::getGlobalPool().garbageCollect();
    return 0;
}
