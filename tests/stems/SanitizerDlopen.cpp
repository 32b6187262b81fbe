// AddressSanitizer builds only. TBB, inside the inference runtime, opens its processor-topology
// library with RTLD_DEEPBIND, and the sanitizer's runtime stops the process at any such call. An
// executable's own dlopen comes first in every library's symbol lookup, so this one drops that
// flag and passes the call on to the sanitizer's: the library then binds to the process's symbols
// first, as every other library does.
#include <dlfcn.h>

extern "C" void* dlopen (const char* file, int mode) noexcept
{
    using Open = void* (*) (const char*, int);
    static const auto next = reinterpret_cast<Open> (dlsym (RTLD_NEXT, "dlopen"));
    return next (file, mode & ~RTLD_DEEPBIND);
}
