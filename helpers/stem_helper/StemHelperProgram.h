#pragma once

#include "stem_helper/JobThread.h"

namespace StemSeparation
{
// The stem helper's whole life: its command line, its standard input and parent watched on
// threads of their own, the job on a third, and nothing on standard output but protocol lines.
// Every way out ends the process at once.
//
// buildIdentifier: 16 lower-case hexadecimal digits that tell this build apart.
[[noreturn]] void runStemHelper (int argc, char* argv[], const juce::String& buildIdentifier,
                                 std::function<StemJobBackend (const DemucsBackendConfig&)> makeBackend);
}
