// Linked into the framework's LV2 description generator, which loads the plug-in at build time.
// Describing the plug-in needs no display. Given none, the framework tries ":0", and a virtual
// server there that a test has just closed ends the generator with a fatal X error, and the build
// with it; a name no server can have makes the plug-in start headless.

#include <cstdlib>

namespace
{
const bool generatorRunsHeadless = [] { return ::setenv ("DISPLAY", ":no-display", 1) == 0; }();
}
