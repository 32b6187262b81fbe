/*
 * Opens the runtime's C library and fills the function table by symbol name. load sets
 * libraryHandle last, after the whole table has resolved, so a failed attempt leaves isLoaded
 * false even when some pointers are already set.
 */
#include "OpenVinoCApi.h"

#include "platform/linux/PlatformCapabilities.h"

#include <dlfcn.h>

namespace StemSeparation
{
const char* const OpenVinoCApi::libraryFileName = PlatformCapabilities::inferenceRuntimeLibraryName();

namespace
{
template <typename Function>
bool lookUp (void* handle, const char* name, Function& function, const juce::String& path,
             juce::String& error)
{
    function = reinterpret_cast<Function> (dlsym (handle, name));

    if (function != nullptr)
        return true;

    error = "OpenVINO symbol " + juce::String (name) + " missing from " + path;
    return false;
}
}

bool OpenVinoCApi::load (const juce::File& folder, juce::String& error)
{
    if (libraryHandle != nullptr)
        return true;

    const auto library = folder.getChildFile (libraryFileName);
    const auto path = library.getFullPathName();

    if (! library.existsAsFile())
    {
        error = "OpenVINO runtime library not found at " + path;
        return false;
    }

    dlerror();
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols out of other libraries' lookups.
    void* handle = dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
    {
        error = "dlopen failed for " + path;

        if (const char* reason = dlerror())
            error << ": " << reason;

        return false;
    }

    // In the order of the table: the first one missing is the one reported. A library that fails
    // here stays open, unused.
#define TAVIK_OPENVINO_C_LOOK_UP(name) && lookUp (handle, #name, name, path, error)
    // Expands to true && lookUp (...) && lookUp (...), so the first miss ends the chain and its
    // error text is not overwritten.
    const bool found = true TAVIK_OPENVINO_C_FUNCTIONS (TAVIK_OPENVINO_C_LOOK_UP);
#undef TAVIK_OPENVINO_C_LOOK_UP

    if (! found)
        return false;

    libraryHandle = handle;
    return true;
}
}
