// A stand-in for the inference runtime's C library, built as a library of the same file name: it
// exports the functions the stem helper binds to and forwards each to the real runtime
// (TAVIK_OPENVINO_RUNTIME_DIR), except where a test asked it to fail. It shows what the real
// runtime will not show on demand: another release's version, a compile refused only with the
// thread property, a precision read back as f16, a failing inference, a missing function (a second
// build without ov_tensor_data), and so on.
//
// The tests reach it through the same handle the binding gets (dlopen of the same path):
//   tavik_stand_in_set_faults ("compile-with-threads,no-message")   comma-separated fault words
//   tavik_stand_in_compile_log()   every compile since the faults were set: "CPU 4 KEY=value ...|..."

#include "stem_helper/OpenVinoCFunctions.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// C linkage keeps the plain names that dlsym is asked for, and default visibility exports them
// even where the build hides symbols.
#define STAND_IN_EXPORT extern "C" __attribute__ ((visibility ("default")))

using namespace StemSeparation;

namespace
{
// The real runtime's functions, looked up once.
struct RealRuntime
{
// Declares one typed pointer per function in the shared list, each named like its function. A
// function added to the list gets its pointer and lookup from the macros, but its exported
// forwarder has to be written by hand below.
#define STAND_IN_POINTER(name) OvC::name##_fn* name = nullptr;
    TAVIK_OPENVINO_C_FUNCTIONS (STAND_IN_POINTER)
#undef STAND_IN_POINTER

    RealRuntime()
    {
        // The full path matters: this library has the same file name, so only the folder tells the
        // two apart.
        const auto path = std::string (TAVIK_OPENVINO_RUNTIME_DIR) + "/libopenvino_c.so.2460";
        // RTLD_LOCAL keeps the real functions out of the global scope, where their names would
        // meet the exports below; they are reached through this handle only. The handle is never
        // closed, so the pointers stay valid until the process ends.
        void* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
        {
            std::fprintf (stderr, "stand-in runtime: cannot open %s: %s\n", path.c_str(), dlerror());
            std::abort();
        }

// Inside the constructor the bare name means the member pointer, not the exported function of the
// same name, and the lookup by handle finds the real runtime's version.
#define STAND_IN_LOOK_UP(name) name = reinterpret_cast<OvC::name##_fn*> (dlsym (handle, #name));
        TAVIK_OPENVINO_C_FUNCTIONS (STAND_IN_LOOK_UP)
#undef STAND_IN_LOOK_UP
    }
};

// Opens the real runtime at the first forwarded call, not when this library is loaded. The local
// static is built once even if several threads arrive together.
RealRuntime& real()
{
    static RealRuntime runtime;
    return runtime;
}

// What the tests asked for, and the texts this library handed out (freed by its own ov_free).
struct Faults
{
    // Guards all the fields below. It is not recursive, and faulty, ownText, releaseOwnText and
    // fail each take it, so none of them may be called while it is held.
    std::mutex lock;
    std::set<std::string> words;
    // Set by fail and cleared only by setting the faults again; until then it takes the place of
    // the real runtime's last message.
    std::string pendingMessage;
    std::string compileLog;
    // Addresses from ownText not yet released. They tell the free functions which texts to free
    // here and which to pass on.
    std::set<const void*> ownTexts;
};

// Built on first use, so it also works when a library constructor sets the faults at load time,
// before ordinary globals can be relied on.
Faults& faults()
{
    static Faults state;
    return state;
}

// Looks for the whole word, so "compile" does not match "compile-with-threads". The set is read at
// every call, and new faults take effect from the next one.
bool faulty (const char* word)
{
    auto& state = faults();
    const std::lock_guard<std::mutex> guard (state.lock);
    return state.words.count (word) != 0;
}

// Makes a malloc copy for the caller and records its address, so that releaseOwnText can later
// recognise it.
char* ownText (const std::string& text)
{
    auto& state = faults();
    char* copy = strdup (text.c_str());
    const std::lock_guard<std::mutex> guard (state.lock);
    state.ownTexts.insert (copy);
    return copy;
}

// Returns false for a pointer that ownText did not make, null included, and leaves it untouched.
// The address is forgotten before the memory is freed, both under the lock, so a later allocation
// at the same address is not taken for one of these texts.
bool releaseOwnText (const void* text)
{
    auto& state = faults();
    const std::lock_guard<std::mutex> guard (state.lock);

    if (state.ownTexts.erase (text) == 0)
        return false;

    std::free (const_cast<void*> (text));
    return true;
}

// Stores the text for ov_get_last_err_msg and returns the error status, so an export can fail in
// one statement.
OvC::Status fail (const std::string& message)
{
    auto& state = faults();
    const std::lock_guard<std::mutex> guard (state.lock);
    state.pendingMessage = message;
    return OvC::generalError;
}
}

// Replaces the earlier faults and starts with an empty log and no message. Texts already handed
// out stay recorded, since their holders may still free them.
STAND_IN_EXPORT void tavik_stand_in_set_faults (const char* words)
{
    auto& state = faults();
    const std::lock_guard<std::mutex> guard (state.lock);
    state.words.clear();
    state.pendingMessage.clear();
    state.compileLog.clear();

    // Null counts as an empty list. Empty words are dropped but blanks are kept: "a,,b" gives a
    // and b, while "a, b" gives a and a word starting with a blank.
    std::stringstream list (words != nullptr ? words : "");

    for (std::string word; std::getline (list, word, ',');)
        if (! word.empty())
            state.words.insert (word);
}

// The pointer leads into the log's own storage, and the lock is released on return. Copy the text
// before the next compile or change of faults.
STAND_IN_EXPORT const char* tavik_stand_in_compile_log()
{
    auto& state = faults();
    const std::lock_guard<std::mutex> guard (state.lock);
    return state.compileLog.c_str();
}

// Both faked versions carry a description made by ownText, even the one without a number;
// ov_version_free relies on that to recognise them.
STAND_IN_EXPORT OvC::Status ov_get_openvino_version (OvC::Version* version)
{
    if (faulty ("version-2024.5"))
    {
        version->buildNumber = ownText ("2024.5.0-00000-stand-in");
        version->description = ownText ("stand-in runtime");
        return OvC::ok;
    }

    if (faulty ("version-without-number"))
    {
        version->buildNumber = nullptr;
        version->description = ownText ("stand-in runtime");
        return OvC::ok;
    }

    return real().ov_get_openvino_version (version);
}

STAND_IN_EXPORT void ov_version_free (OvC::Version* version)
{
    // The description decides for the whole struct, because the build number may be null in a
    // version made here.
    const bool ours = releaseOwnText (version->description);

    if (ours)
    {
        if (version->buildNumber != nullptr)
            releaseOwnText (version->buildNumber);

        // Cleared so that the struct keeps no pointers to freed texts.
        version->buildNumber = version->description = nullptr;
        return;
    }

    real().ov_version_free (version);
}

STAND_IN_EXPORT OvC::Status ov_core_create (OvC::Core** core)
{
    if (faulty ("core-create"))
        return fail ("stand-in: no core");

    return real().ov_core_create (core);
}

STAND_IN_EXPORT void ov_core_free (OvC::Core* core) { real().ov_core_free (core); }

STAND_IN_EXPORT OvC::Status ov_core_read_model (const OvC::Core* core, const char* xml, const char* bin,
                                                OvC::Model** model)
{
    return real().ov_core_read_model (core, xml, bin, model);
}

STAND_IN_EXPORT void ov_model_free (OvC::Model* model) { real().ov_model_free (model); }

STAND_IN_EXPORT OvC::Status ov_model_inputs_size (const OvC::Model* model, size_t* size)
{
    return real().ov_model_inputs_size (model, size);
}

STAND_IN_EXPORT OvC::Status ov_model_outputs_size (const OvC::Model* model, size_t* size)
{
    return real().ov_model_outputs_size (model, size);
}

STAND_IN_EXPORT OvC::Status ov_model_const_input_by_index (const OvC::Model* model, size_t index,
                                                           OvC::OutputConstPort** port)
{
    return real().ov_model_const_input_by_index (model, index, port);
}

STAND_IN_EXPORT OvC::Status ov_model_const_output_by_index (const OvC::Model* model, size_t index,
                                                            OvC::OutputConstPort** port)
{
    return real().ov_model_const_output_by_index (model, index, port);
}

STAND_IN_EXPORT OvC::Status ov_port_get_any_name (const OvC::OutputConstPort* port, char** name)
{
    // This name is the real runtime's text; ov_free does not find it among its own and passes it
    // back there.
    return real().ov_port_get_any_name (port, name);
}

STAND_IN_EXPORT void ov_output_const_port_free (OvC::OutputConstPort* port)
{
    real().ov_output_const_port_free (port);
}

STAND_IN_EXPORT OvC::Status ov_const_port_get_shape (const OvC::OutputConstPort* port, OvC::Shape* shape)
{
    return real().ov_const_port_get_shape (port, shape);
}

STAND_IN_EXPORT OvC::Status ov_port_get_element_type (const OvC::OutputConstPort* port, OvC::ElementType* type)
{
    return real().ov_port_get_element_type (port, type);
}

STAND_IN_EXPORT OvC::Status ov_shape_create (int64_t rank, const int64_t* dims, OvC::Shape* shape)
{
    return real().ov_shape_create (rank, dims, shape);
}

STAND_IN_EXPORT OvC::Status ov_shape_free (OvC::Shape* shape) { return real().ov_shape_free (shape); }

// A variadic call cannot be passed on as it is, so the property texts are collected, logged and
// then spelled out again for the real function. propertyCount counts texts, not pairs: two
// properties make 4.
STAND_IN_EXPORT OvC::Status ov_core_compile_model (const OvC::Core* core, const OvC::Model* model,
                                                   const char* device, size_t propertyCount,
                                                   OvC::CompiledModel** compiled, ...)
{
    std::vector<const char*> properties;
    va_list arguments;
    va_start (arguments, compiled);

    // The callee cannot check types or number here: the caller must pass exactly propertyCount
    // pointers to char.
    for (size_t i = 0; i < propertyCount; ++i)
        properties.push_back (va_arg (arguments, const char*));

    va_end (arguments);

    bool threadProperty = false;
    {
        // This block ends before the fault checks, as faulty and fail take the same lock.
        auto& state = faults();
        const std::lock_guard<std::mutex> guard (state.lock);
        std::string entry = std::string (device) + " " + std::to_string (propertyCount);

        // Walks key and value pairs; a last key without a value is skipped. For device CPU and the
        // texts A, 1, B, 2 the entry becomes "CPU 4 A=1 B=2".
        for (size_t i = 0; i + 1 < properties.size(); i += 2)
        {
            entry += " " + std::string (properties[i]) + "=" + properties[i + 1];
            threadProperty = threadProperty || std::strcmp (properties[i], "INFERENCE_NUM_THREADS") == 0;
        }

        // Logged before any fault is applied, so refused compiles show up too and a test can
        // follow a retry.
        state.compileLog += (state.compileLog.empty() ? "" : "|") + entry;
    }

    if (faulty ("compile"))
        return fail ("stand-in: compile refused with " + std::to_string (propertyCount) + " property texts");

    if (faulty ("compile-with-threads") && threadProperty)
        return fail ("stand-in: the thread property is refused");

    // The number of arguments in a variadic call is fixed when it is compiled, so each supported
    // count has its own case. A third property would need a case 6.
    switch (propertyCount)
    {
        case 0: return real().ov_core_compile_model (core, model, device, 0, compiled);
        case 2: return real().ov_core_compile_model (core, model, device, 2, compiled, properties[0], properties[1]);
        case 4:
            return real().ov_core_compile_model (core, model, device, 4, compiled, properties[0], properties[1],
                                                 properties[2], properties[3]);
        default: return fail ("stand-in: unexpected property count");
    }
}

STAND_IN_EXPORT OvC::Status ov_compiled_model_get_property (const OvC::CompiledModel* compiled, const char* key,
                                                            char** value)
{
    // Faults touch this key alone; other properties are read from the real compiled model.
    if (std::strcmp (key, "INFERENCE_PRECISION_HINT") == 0)
    {
        if (faulty ("precision-f16"))
        {
            *value = ownText ("f16");
            return OvC::ok;
        }

        if (faulty ("precision-unreadable"))
            return fail ("stand-in: the precision cannot be read");
    }

    return real().ov_compiled_model_get_property (compiled, key, value);
}

STAND_IN_EXPORT void ov_compiled_model_free (OvC::CompiledModel* compiled)
{
    real().ov_compiled_model_free (compiled);
}

STAND_IN_EXPORT OvC::Status ov_compiled_model_create_infer_request (const OvC::CompiledModel* compiled,
                                                                    OvC::InferRequest** request)
{
    if (faulty ("infer-request"))
        return fail ("stand-in: no infer request");

    return real().ov_compiled_model_create_infer_request (compiled, request);
}

STAND_IN_EXPORT void ov_infer_request_free (OvC::InferRequest* request) { real().ov_infer_request_free (request); }

STAND_IN_EXPORT OvC::Status ov_tensor_create_from_host_ptr (OvC::ElementType type, OvC::Shape shape, void* data,
                                                            OvC::Tensor** tensor)
{
    // The second tensor the engine makes is the waveform's: failing there leaves one to free.
    if (faulty ("waveform-tensor") && shape.rank == 3)
        return fail ("stand-in: no tensor");

    return real().ov_tensor_create_from_host_ptr (type, shape, data, tensor);
}

STAND_IN_EXPORT void ov_tensor_free (OvC::Tensor* tensor) { real().ov_tensor_free (tensor); }

#ifndef TAVIK_STAND_IN_WITHOUT_TENSOR_DATA
STAND_IN_EXPORT OvC::Status ov_tensor_data (const OvC::Tensor* tensor, void** data)
{
    if (faulty ("tensor-data"))
        return fail ("stand-in: no data");

    return real().ov_tensor_data (tensor, data);
}
#endif

STAND_IN_EXPORT OvC::Status ov_infer_request_set_input_tensor_by_index (OvC::InferRequest* request, size_t index,
                                                                        const OvC::Tensor* tensor)
{
    if (faulty ("bind"))
        return fail ("stand-in: the input is not bound");

    return real().ov_infer_request_set_input_tensor_by_index (request, index, tensor);
}

STAND_IN_EXPORT OvC::Status ov_infer_request_get_output_tensor_by_index (const OvC::InferRequest* request,
                                                                         size_t index, OvC::Tensor** tensor)
{
    // Index 0 still succeeds, so a caller that fetches the outputs in order fails with one tensor
    // already in hand.
    if (faulty ("output-tensor") && index == 1)
        return fail ("stand-in: no output tensor");

    return real().ov_infer_request_get_output_tensor_by_index (request, index, tensor);
}

STAND_IN_EXPORT OvC::Status ov_infer_request_infer (OvC::InferRequest* request)
{
    if (faulty ("infer"))
        return fail ("stand-in: the inference failed");

    return real().ov_infer_request_infer (request);
}

// Returns null, a fresh copy of the stored message, or the real runtime's own text. Reading does
// not use the message up, and each copy has to go back through ov_free.
STAND_IN_EXPORT const char* ov_get_last_err_msg()
{
    if (faulty ("no-message"))
        return nullptr;

    // Copied out in a block of its own, because ownText below takes the lock again.
    std::string pending;
    {
        auto& state = faults();
        const std::lock_guard<std::mutex> guard (state.lock);
        pending = state.pendingMessage;
    }

    return pending.empty() ? real().ov_get_last_err_msg() : ownText (pending);
}

// Receives texts from both sources: those made here are freed here, the others go to the runtime
// that allocated them.
STAND_IN_EXPORT void ov_free (const char* text)
{
    if (! releaseOwnText (text))
        real().ov_free (text);
}
