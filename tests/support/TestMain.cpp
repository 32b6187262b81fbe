#include "support/JuceTestEnvironment.h"
#include "support/PrivateTestFolders.h"

#include "engine/voice/PrimedStateWorkers.h"
#include "engine/voice/WarmUpBudget.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    const PrivateTestFolders folders;   // before anything reads the environment or starts a thread

    // The tests run blocks faster or slower than real time, and their expected outputs have every
    // cold start sound at its note's sample: warm-ups are not cut to the block's time here (the
    // budget's own tests measure on a clock of their own).
    WarmUpBudget::measuredByDefault = false;

    // Likewise what a block has primed does not depend on how threads are scheduled: the message
    // thread's builder alone builds, in the drains the tests call (the workers' own tests start them).
    PrimedStateWorkers::enabledByDefault = false;
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceTestEnvironment());
    return RUN_ALL_TESTS();
}
