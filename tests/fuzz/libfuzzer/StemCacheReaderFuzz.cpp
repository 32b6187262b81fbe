// libFuzzer target: the stem cache's reader over a cache file and the record that names it, and its
// writer over stems, a full disk and links (see StemCacheFuzzInput for the input's layout and what
// the reader and the writer must hold to). Aborts on a broken
// rule; a crash, a leak or an allocation past libFuzzer's limit is the sanitizer's or libFuzzer's
// to report.

#include "../StemCacheFuzzInput.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    const auto outcome = StemCacheFuzzInput::run (data, size);

    if (! outcome.holds())
    {
        std::fprintf (stderr, "stem cache: %s\n", outcome.problem.toRawUTF8());
        std::abort();
    }

    return 0;
}
