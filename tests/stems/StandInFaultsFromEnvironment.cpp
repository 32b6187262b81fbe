// Built into a stand-in runtime of the stem helper's tests: a helper process cannot be reached by a
// test's call, so the stand-in takes its faults from the environment the test starts it with
// (TAVIK_STAND_IN_FAULTS, comma-separated fault words) as soon as it is loaded.
#include <cstdlib>

extern "C" void tavik_stand_in_set_faults (const char* words);

namespace
{
__attribute__ ((constructor)) void setFaultsFromEnvironment()
{
    if (const auto* words = std::getenv ("TAVIK_STAND_IN_FAULTS"))
        tavik_stand_in_set_faults (words);
}
}
