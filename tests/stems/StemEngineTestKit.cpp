#include "StemEngineTestKit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace StemEngineTestKit
{
namespace
{
// The stand-in the engine opens is the very library opened here: one path, one handle.
void* standInSymbol (const char* name)
{
    const auto path = standInFolder().getChildFile ("libopenvino_c.so.2460").getFullPathName();
    static void* handle = dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        ADD_FAILURE() << "cannot open the stand-in runtime " << path << ": " << dlerror();
        return nullptr;
    }

    return dlsym (handle, name);
}
}

juce::File realRuntimeFolder() { return juce::File (TAVIK_OPENVINO_RUNTIME_DIR); }
juce::File standInFolder() { return juce::File (TAVIK_OPENVINO_STAND_IN_DIR); }
juce::File standInWithoutTensorDataFolder() { return juce::File (TAVIK_OPENVINO_STAND_IN_WITHOUT_TENSOR_DATA_DIR); }

juce::File modelXml (const juce::String& name)
{
    return juce::File (TAVIK_STEM_TEST_MODELS_DIR).getChildFile (name + ".xml");
}

juce::File modelBin (const juce::String& name)
{
    return juce::File (TAVIK_STEM_TEST_MODELS_DIR).getChildFile (name + ".bin");
}

ScratchFolder::ScratchFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("stem-engine-test-" + juce::Uuid().toString()))
{
    EXPECT_TRUE (folder.createDirectory());
}

ScratchFolder::~ScratchFolder() { folder.deleteRecursively(); }

void setStandInFaults (const char* words)
{
    // dlsym knows no types, so this signature has to be kept equal to the exported one by hand.
    if (auto* set = reinterpret_cast<void (*) (const char*)> (standInSymbol ("tavik_stand_in_set_faults")))
        set (words);
}

std::string standInCompileLog()
{
    if (auto* log = reinterpret_cast<const char* (*) ()> (standInSymbol ("tavik_stand_in_compile_log")))
        return log();

    return {};
}
}
