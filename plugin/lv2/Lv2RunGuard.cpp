// The LV2 entry point: the framework's descriptor, with its run callback inside the hold-off of the
// host's thread cancellation.
//
// The framework's wrapper does work of its own around our render on the host's audio thread (ports,
// events, its callback lock), much of it in noexcept functions. An asynchronous cancel landing there
// ends the process as surely as one landing in our render, so the whole callback holds it off. The
// wrapper's own entry point is renamed at compile time (see cmake/PluginTarget.cmake); this is the
// one the host finds.
#include "platform/linux/ThreadCancellation.h"

#undef lv2_descriptor
#include <lv2/core/lv2.h>

extern "C" const LV2_Descriptor* tavik_framework_lv2_descriptor (uint32_t index);

namespace
{
    void (*frameworkRun) (LV2_Handle, uint32_t) = nullptr;   // set once, before a host can run an instance

    void runHoldingCancellationOff (LV2_Handle instance, uint32_t sampleCount)
    {
        const auto cancellation = ThreadCancellation::holdOff();
        frameworkRun (instance, sampleCount);
        ThreadCancellation::restore (cancellation);
    }

    const LV2_Descriptor* guardedDescriptor()
    {
        static const LV2_Descriptor descriptor = []
        {
            auto copy = *tavik_framework_lv2_descriptor (0);
            frameworkRun = copy.run;
            copy.run = runHoldingCancellationOff;
            return copy;
        }();

        return &descriptor;
    }
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 && tavik_framework_lv2_descriptor (0) != nullptr ? guardedDescriptor() : nullptr;
}
