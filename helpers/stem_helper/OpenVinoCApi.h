#pragma once

#include "OpenVinoCFunctions.h"

#include <juce_core/juce_core.h>

namespace StemSeparation
{
// The runtime's C library opened at run time from a given folder, and the 29 functions the
// inference engine calls, in one table (a pointer per function, named as the function, in the
// order of TAVIK_OPENVINO_C_FUNCTIONS). The table is usable once the handle is set; the library is
// never closed, so the pointers stay valid for the rest of the process.
//
// No lock of its own: the inference engine calls load only while it holds its mutex.
struct OpenVinoCApi
{
#define TAVIK_OPENVINO_C_POINTER(name) OvC::name##_fn* name = nullptr;
    TAVIK_OPENVINO_C_FUNCTIONS (TAVIK_OPENVINO_C_POINTER)
#undef TAVIK_OPENVINO_C_POINTER

    void* libraryHandle = nullptr;   // set once every function above was found

    // The runtime's C library inside the runtime folder (the 2024.6 release's name on this system).
    static const char* const libraryFileName;

    // Opens folder's C library and looks up the table, unless it is loaded already (then nothing is
    // checked again). False with the failure in error; a later call tries again.
    bool load (const juce::File& folder, juce::String& error);

    bool isLoaded() const noexcept { return libraryHandle != nullptr; }
};
}
