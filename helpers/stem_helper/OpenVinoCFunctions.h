#pragma once

// The inference runtime's C API (OpenVINO 2024.6) as the stem helper calls it: the few types it
// passes and the 29 functions it uses, with the layouts and signatures that API publishes. The
// helper does not build against the runtime's headers; it opens the library at run time
// (OpenVinoCApi). Plain C++, so that a stand-in runtime of the tests can share it.

#include <cstddef>
#include <cstdint>

namespace StemSeparation
{
namespace OvC
{
using Status = int;   // ov_status_e: 0 is success, failures are negative
constexpr Status ok = 0;
constexpr Status generalError = -1;

using ElementType = int;   // ov_element_type_e
constexpr ElementType elementF16 = 4;
constexpr ElementType elementF32 = 5;

struct Core;             // ov_core_t
struct Model;            // ov_model_t
struct OutputConstPort;  // ov_output_const_port_t
struct CompiledModel;    // ov_compiled_model_t
struct InferRequest;     // ov_infer_request_t
struct Tensor;           // ov_tensor_t

struct Shape   // ov_shape_t
{
    int64_t rank = 0;
    int64_t* dims = nullptr;
};

struct Version   // ov_version_t
{
    const char* buildNumber = nullptr;
    const char* description = nullptr;
};

using ov_get_openvino_version_fn = Status (Version*);
using ov_version_free_fn = void (Version*);
using ov_core_create_fn = Status (Core**);
using ov_core_free_fn = void (Core*);
using ov_core_read_model_fn = Status (const Core*, const char* xmlPath, const char* binPath, Model**);
using ov_model_free_fn = void (Model*);
using ov_model_inputs_size_fn = Status (const Model*, size_t*);
using ov_model_outputs_size_fn = Status (const Model*, size_t*);
using ov_model_const_input_by_index_fn = Status (const Model*, size_t, OutputConstPort**);
using ov_model_const_output_by_index_fn = Status (const Model*, size_t, OutputConstPort**);
using ov_port_get_any_name_fn = Status (const OutputConstPort*, char**);
using ov_output_const_port_free_fn = void (OutputConstPort*);
using ov_const_port_get_shape_fn = Status (const OutputConstPort*, Shape*);
using ov_port_get_element_type_fn = Status (const OutputConstPort*, ElementType*);
using ov_shape_create_fn = Status (int64_t rank, const int64_t* dims, Shape*);
using ov_shape_free_fn = Status (Shape*);
// The properties follow as propertyCount / 2 pairs of key and value texts.
using ov_core_compile_model_fn = Status (const Core*, const Model*, const char* device, size_t propertyCount,
                                         CompiledModel**, ...);
using ov_compiled_model_get_property_fn = Status (const CompiledModel*, const char* key, char** value);
using ov_compiled_model_free_fn = void (CompiledModel*);
using ov_compiled_model_create_infer_request_fn = Status (const CompiledModel*, InferRequest**);
using ov_infer_request_free_fn = void (InferRequest*);
using ov_tensor_create_from_host_ptr_fn = Status (ElementType, Shape, void* hostData, Tensor**);
using ov_tensor_free_fn = void (Tensor*);
using ov_tensor_data_fn = Status (const Tensor*, void**);
using ov_infer_request_set_input_tensor_by_index_fn = Status (InferRequest*, size_t, const Tensor*);
using ov_infer_request_get_output_tensor_by_index_fn = Status (const InferRequest*, size_t, Tensor**);
using ov_infer_request_infer_fn = Status (InferRequest*);
using ov_get_last_err_msg_fn = const char* ();
using ov_free_fn = void (const char*);
}
}

// The functions in the binding's table order: X (name) for each.
#define TAVIK_OPENVINO_C_FUNCTIONS(X)                 \
    X (ov_get_openvino_version)                       \
    X (ov_version_free)                               \
    X (ov_core_create)                                \
    X (ov_core_free)                                  \
    X (ov_core_read_model)                            \
    X (ov_model_free)                                 \
    X (ov_model_inputs_size)                          \
    X (ov_model_outputs_size)                         \
    X (ov_model_const_input_by_index)                 \
    X (ov_model_const_output_by_index)                \
    X (ov_port_get_any_name)                          \
    X (ov_output_const_port_free)                     \
    X (ov_const_port_get_shape)                       \
    X (ov_port_get_element_type)                      \
    X (ov_shape_create)                               \
    X (ov_shape_free)                                 \
    X (ov_core_compile_model)                         \
    X (ov_compiled_model_get_property)                \
    X (ov_compiled_model_free)                        \
    X (ov_compiled_model_create_infer_request)        \
    X (ov_infer_request_free)                         \
    X (ov_tensor_create_from_host_ptr)                \
    X (ov_tensor_free)                                \
    X (ov_tensor_data)                                \
    X (ov_infer_request_set_input_tensor_by_index)    \
    X (ov_infer_request_get_output_tensor_by_index)   \
    X (ov_infer_request_infer)                        \
    X (ov_get_last_err_msg)                           \
    X (ov_free)
