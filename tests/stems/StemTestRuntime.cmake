# What the stem tests and benchmarks run on: the real inference runtime and genuine models made by
# the runtime's own Python API.
#
# TAVIK_OPENVINO_RUNTIME_DIR: the runtime's libraries as scripts/setup-openvino.sh unpacks them
# from the release's wheel (never the product folder, which the tests leave alone).
# stem_test_models (target): a virtual environment under the build folder with the same release's
# Python package, and the models of tests/stems/models/make_stem_test_models.py in
# TAVIK_STEM_TEST_MODELS_DIR.
include_guard(GLOBAL)

set(TAVIK_OPENVINO_RUNTIME_DIR "/var/cache/tavik-sampler/openvino-2024.6.0" CACHE PATH
    "The OpenVINO 2024.6 runtime libraries the stem tests load (scripts/setup-openvino.sh puts them there)")
if(NOT EXISTS "${TAVIK_OPENVINO_RUNTIME_DIR}/libopenvino_c.so.2460")
    message(WARNING "No OpenVINO runtime in ${TAVIK_OPENVINO_RUNTIME_DIR}: run scripts/setup.sh; the stem tests fail without it")
endif()

set(TAVIK_STEM_TEST_MODELS_DIR "${CMAKE_BINARY_DIR}/stem-test-models" CACHE INTERNAL "")
set(stems_venv "${CMAKE_BINARY_DIR}/stems-venv")

# The system's Python first (setup.sh installs its venv module).
find_program(TAVIK_STEMS_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TAVIK_STEMS_PYTHON NAMES python3 REQUIRED)

add_custom_command(
    OUTPUT "${stems_venv}/ready"
    COMMAND "${TAVIK_STEMS_PYTHON}" -m venv --clear "${stems_venv}"
    COMMAND "${stems_venv}/bin/python" -m pip install --quiet --disable-pip-version-check
        "openvino==2024.6.0" numpy
    COMMAND "${CMAKE_COMMAND}" -E touch "${stems_venv}/ready"
    COMMENT "Python environment for the stem test models (openvino 2024.6.0)"
    VERBATIM)

set(stem_models_script "${CMAKE_SOURCE_DIR}/tests/stems/models/make_stem_test_models.py")
add_custom_command(
    OUTPUT "${TAVIK_STEM_TEST_MODELS_DIR}/band_split.json"
    COMMAND "${stems_venv}/bin/python" "${stem_models_script}" "${TAVIK_STEM_TEST_MODELS_DIR}"
    DEPENDS "${stems_venv}/ready" "${stem_models_script}"
    COMMENT "Stem test models"
    VERBATIM)
add_custom_target(stem_test_models DEPENDS "${TAVIK_STEM_TEST_MODELS_DIR}/band_split.json")

# tavik_use_stem_test_runtime(target): the target's code finds the runtime and the models through
# TAVIK_OPENVINO_RUNTIME_DIR and TAVIK_STEM_TEST_MODELS_DIR, and the models are made before it.
function(tavik_use_stem_test_runtime target)
    add_dependencies(${target} stem_test_models)
    tavik_path_definitions(${target}
        TAVIK_OPENVINO_RUNTIME_DIR="${TAVIK_OPENVINO_RUNTIME_DIR}"
        TAVIK_STEM_TEST_MODELS_DIR="${TAVIK_STEM_TEST_MODELS_DIR}")
    # TBB opens its processor-topology library with RTLD_DEEPBIND, which AddressSanitizer's runtime
    # refuses outright; the tests' executables open it without that flag (SanitizerDlopen.cpp).
    if(TAVIK_SANITIZER STREQUAL "address")
        target_sources(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests/stems/SanitizerDlopen.cpp")
    endif()
endfunction()
