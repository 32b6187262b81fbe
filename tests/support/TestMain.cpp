#include "support/JuceTestEnvironment.h"
#include "support/PrivateTestFolders.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const PrivateTestFolders folders;   // before anything reads the environment or starts a thread
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment());
    return RUN_ALL_TESTS();
}
