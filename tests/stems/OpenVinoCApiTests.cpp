/*
 * Checks what load does with a complete runtime, an empty folder, a file that is no library and a
 * library lacking one function, and that a second load is a shortcut. The fixture gives each test
 * an unloaded api and its own empty folder; the tests then compare load's result, the error text
 * and isLoaded.
 */
#include "StemEngineTestKit.h"

#include "stem_helper/OpenVinoCApi.h"

#include <gtest/gtest.h>

using StemSeparation::OpenVinoCApi;
using namespace StemEngineTestKit;

namespace
{
class OpenVinoCApiTest : public ::testing::Test
{
protected:
    juce::File libraryIn (const juce::File& runtime) const { return runtime.getChildFile (OpenVinoCApi::libraryFileName); }

    const ScratchFolder scratch;
    // Refers into scratch, so scratch has to stay declared before it.
    const juce::File& folder = scratch.folder;
    OpenVinoCApi api;
    juce::String error;
};

TEST_F (OpenVinoCApiTest, LoadsEveryFunctionOfTheRealRuntime)
{
    ASSERT_TRUE (api.load (realRuntimeFolder(), error)) << error;
    EXPECT_TRUE (api.isLoaded());
    EXPECT_TRUE (error.isEmpty());
    EXPECT_NE (api.ov_get_openvino_version, nullptr);
    EXPECT_NE (api.ov_core_compile_model, nullptr);
    EXPECT_NE (api.ov_free, nullptr);

    StemSeparation::OvC::Version version;
    ASSERT_EQ (api.ov_get_openvino_version (&version), StemSeparation::OvC::ok);
    EXPECT_TRUE (juce::String (version.buildNumber).startsWith ("2024.6.0-")) << version.buildNumber;
    // The texts inside version belong to the runtime and go back through its own free function.
    api.ov_version_free (&version);
}

TEST_F (OpenVinoCApiTest, AFolderWithoutTheLibraryIsNotOpened)
{
    EXPECT_FALSE (api.load (folder, error));
    EXPECT_EQ (error, "OpenVINO runtime library not found at " + libraryIn (folder).getFullPathName());
    EXPECT_FALSE (api.isLoaded());
}

TEST_F (OpenVinoCApiTest, AFileTheLoaderRefusesGivesItsMessage)
{
    ASSERT_TRUE (libraryIn (folder).replaceWithText ("not a library"));

    EXPECT_FALSE (api.load (folder, error));
    // Only the prefix is compared in full, because the rest is the system loader's wording.
    const auto prefix = "dlopen failed for " + libraryIn (folder).getFullPathName() + ": ";
    EXPECT_TRUE (error.startsWith (prefix)) << error;
    EXPECT_GT (error.length(), prefix.length()) << "the loader's own message follows";
    EXPECT_FALSE (api.isLoaded());
}

TEST_F (OpenVinoCApiTest, TheFirstMissingFunctionIsNamedAndTheTableStaysUnloaded)
{
    EXPECT_FALSE (api.load (standInWithoutTensorDataFolder(), error));
    EXPECT_EQ (error, "OpenVINO symbol ov_tensor_data missing from "
                          + libraryIn (standInWithoutTensorDataFolder()).getFullPathName());
    EXPECT_FALSE (api.isLoaded());
    // A failed load leaves earlier pointers set, so isLoaded, not a single pointer, tells whether
    // the table can be used.
    EXPECT_NE (api.ov_tensor_free, nullptr) << "the functions before it were found";

    // A later load tries again from the start.
    EXPECT_TRUE (api.load (realRuntimeFolder(), error)) << error;
}

TEST_F (OpenVinoCApiTest, ALoadedTableIsNotCheckedAgain)
{
    // A private copy of the stand-in, removed once it is loaded.
    ASSERT_TRUE (libraryIn (standInFolder()).copyFileTo (libraryIn (folder)));
    ASSERT_TRUE (api.load (folder, error)) << error;
    ASSERT_TRUE (folder.deleteRecursively());

    // With the folder gone, a load that looked for the file again would fail, so success here
    // means the loaded table was kept.
    error.clear();
    EXPECT_TRUE (api.load (folder, error));
    EXPECT_TRUE (error.isEmpty());
}
}
