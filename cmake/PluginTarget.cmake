# The plug-in, in layers. Each layer is a static library with an include root of its own that
# shows only its own folder; a layer sees the folders of the layers it depends on and nothing
# above them, so an include that reaches up a layer does not compile:
#
#   platform <- shared (code of the plug-in and its helpers) <- capture_helper, stem_helper
#   platform <- core (session model) <- audio <- effects <- engine <------------------+
#                core <- engine_api (requests, status frame, their queues) <- engine   |
#                core <- state, commands, reel <- export (also sees shared and stems)  |
#   core, shared <- record (External Record's client)                                 |
#   core, shared, audio <- stems (stem separation's client, the stem cache) <- export  |
#   engine_api, state, commands, record, reel <- ui <- processor (the plug-in target, TavikSampler) -+
#
# The engine is itself four sub-layers, voice <- trigger <- jobs <- block (tavik_engine links them all);
# an include from a lower one to a higher one stops the configure step (tavik_check_sublayer_order).
#
# The views see the engine only through engine_api: ui does not link the engine, so a view that
# includes an engine header does not compile.
#
# The framework's modules are compiled once, into tavik_framework, with the plug-in's definitions.
set(TAVIK_LV2_URI "https://kelvarine-dsp.invalid/plugins/tavik-sampler")

juce_add_plugin(TavikSampler
    PRODUCT_NAME "Tavik Sampler"
    COMPANY_NAME "Kelvarine DSP"
    COMPANY_WEBSITE "https://kelvarine-dsp.invalid"
    COMPANY_EMAIL "support@kelvarine-dsp.invalid"
    BUNDLE_ID "invalid.kelvarine-dsp.tavik-sampler"
    PLUGIN_MANUFACTURER_CODE Kdsp
    PLUGIN_CODE Tvks
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    NEEDS_CURL TRUE
    NEEDS_WEB_BROWSER FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE
    LV2URI "${TAVIK_LV2_URI}"
    VST3_CATEGORIES Instrument Sampler
    FORMATS LV2 VST3 Standalone)

# The LV2 entry point the host finds is ours (plugin/lv2): the framework's descriptor with its run
# callback holding the host's thread cancellation off. The framework's own is renamed.
target_compile_definitions(TavikSampler_LV2 PRIVATE lv2_descriptor=tavik_framework_lv2_descriptor)
target_sources(TavikSampler_LV2 PRIVATE "${CMAKE_SOURCE_DIR}/plugin/lv2/Lv2RunGuard.cpp")

# The framework's generator writes the LV2 description into the bundle after each link; this step,
# added after it, mends what does not validate against the LV2 vocabulary.
add_custom_command(TARGET TavikSampler_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DBUNDLE=$<TARGET_FILE_DIR:TavikSampler_LV2>" "-DURI=${TAVIK_LV2_URI}"
        -P "${CMAKE_SOURCE_DIR}/cmake/FixLv2Description.cmake"
    VERBATIM)

# The generator loads the plug-in to describe it and needs no display; see its start-up file.
target_sources(juce_lv2_helper PRIVATE "${CMAKE_SOURCE_DIR}/plugin/lv2/Lv2GeneratorWithoutDisplay.cpp")

#===================================================================================================
# Warnings. Our own code compiles at the framework's recommended warning level; the framework's
# headers reach it as system headers and its own sources compile with no warnings at all (they are
# not ours to mend), so every warning shown is one of ours. They are errors, in a developer's build
# as in CI (scripts/test.sh asks for them in all three builds): both then compile with the same
# command lines, so the shared compiler cache serves one from the other, and a new warning stops
# the developer where it would stop CI. A build with another compiler, whose new warnings are no
# fault of the sources, can turn them back into warnings with -DTAVIK_WARNINGS_AS_ERRORS=OFF.
option(TAVIK_WARNINGS_AS_ERRORS "Stop the build at a warning in our own code" ON)
add_library(tavik_warnings INTERFACE)
target_link_libraries(tavik_warnings INTERFACE juce::juce_recommended_warning_flags)
if(TAVIK_WARNINGS_AS_ERRORS)
    target_compile_options(tavik_warnings INTERFACE -Werror)
endif()

# The framework's own sources that the plug-in's wrappers and the LV2 description generator compile
# beside ours.
get_target_property(tavik_juce_modules juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
foreach(client utils LV2 VST3 Standalone)
    get_target_property(client_sources juce::juce_audio_plugin_client_${client} INTERFACE_SOURCES)
    set_source_files_properties(${client_sources} PROPERTIES COMPILE_OPTIONS -w SKIP_PRECOMPILE_HEADERS ON)
endforeach()
set_source_files_properties("${tavik_juce_modules}/juce_audio_plugin_client/LV2/juce_LV2TurtleDumpProgram.cpp"
    PROPERTIES COMPILE_OPTIONS -w)
target_link_libraries(juce_lv2_helper PRIVATE tavik_warnings)

# tavik_expose_framework(target): a library of framework modules, compiled with no warnings, whose
# consumers get the modules' headers, as system headers, and its definitions, not its sources.
function(tavik_expose_framework target)
    target_compile_options(${target} PRIVATE -w)
    set_target_properties(${target} PROPERTIES
        POSITION_INDEPENDENT_CODE ON
        INTERFACE_INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>"
        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>"
        INTERFACE_COMPILE_DEFINITIONS "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
endfunction()

#===================================================================================================
# The framework: every module the plug-in uses, compiled with the plug-in's own definitions (the
# JucePlugin_ values juce_add_plugin set on TavikSampler), so that every layer and the wrappers see
# one set of module headers and settings.
get_target_property(tavik_plugin_definitions TavikSampler COMPILE_DEFINITIONS)

# The framework's recommended flags (its Release -O3, which the build type gives every target
# anyway) stay its own, so that a target's own optimisation (the tests') is not overridden after it.
add_library(tavik_framework STATIC)
target_link_libraries(tavik_framework
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_cryptography
        juce::juce_data_structures
        juce::juce_dsp
        juce::juce_gui_extra
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::juce_recommended_config_flags
    PUBLIC
        PkgConfig::TAVIK_CODECS
    INTERFACE
        tavik_warnings)
target_compile_definitions(tavik_framework PUBLIC
    ${tavik_plugin_definitions}
    # Debian's packaging drops juce_add_plugin's LV2URI argument; without this the bundle gets a
    # relative URI that no host can match.
    JucePlugin_LV2URI="${TAVIK_LV2_URI}"
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # The Standalone offers JACK (and so PipeWire's JACK) beside ALSA; libjack is loaded at run time.
    JUCE_JACK=1)
tavik_expose_framework(tavik_framework)
# The framework's index and shift reports come back to the runtime, whose suppression list passes the
# known reports (scripts/ubsan-suppressions.txt); our own code's still stop at once.
if(TAVIK_SANITIZER STREQUAL "address")
    target_compile_options(tavik_framework PRIVATE -fsanitize-recover=bounds,shift-base)
endif()

#===================================================================================================
# An include that climbs out of its folder ("../") would step past the layer's include root.
function(tavik_check_no_parent_includes)
    foreach(file IN LISTS ARGN)
        file(STRINGS "${file}" climbing REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
        if(climbing)
            message(FATAL_ERROR "${file}: include through \"../\" (name the layer's folder instead): ${climbing}")
        endif()
    endforeach()
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/SubLayerOrder.cmake")

# tavik_framework_headers(out file...): the framework's module headers the files include, as
# target_precompile_headers items ("<juce_core/juce_core.h>"). Nearly every object reads them and
# they take most of its compile time, so a target of many objects parses them once.
function(tavik_framework_headers out)
    set(found "")
    foreach(file IN LISTS ARGN)
        file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*<juce_[a-z_]+/juce_[a-z_]+\\.h>")
        foreach(line IN LISTS lines)
            string(REGEX MATCH "juce_[a-z_]+/juce_[a-z_]+\\.h" header "${line}")
            list(APPEND found "<${header}>")
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES found)
    list(SORT found)
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# tavik_compile_apart(file...): a source that sets one of the framework's switches
# before including its modules (#define JUCE_...) includes them itself, after its switch, and
# compiles alone (a source before it in a batch would have included the modules already). So does
# a source that includes the X libraries' headers, whose macros (None, Bool, Status) would reach
# the sources after it in a batch.
function(tavik_compile_apart)
    foreach(file IN LISTS ARGN)
        file(STRINGS "${file}" switches REGEX "^[ \t]*#[ \t]*define[ \t]+JUCE_")
        file(STRINGS "${file}" x_headers REGEX "^[ \t]*#[ \t]*include[ \t]*<X11/")
        if(switches)
            set_source_files_properties("${file}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
        endif()
        if(switches OR x_headers)
            set_source_files_properties("${file}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
    endforeach()
endfunction()

# tavik_compile_in_batches(target file...): the target's sources compile eight to an object (one
# generated file including them in turn), so that the headers they share are parsed and their
# inline code compiled once a batch: the framework's and GoogleTest's headers take most of each
# object's time. The files of a batch share one anonymous namespace, so a file's own names at
# namespace scope say what they are for (`exportRate`, not `rate`), and a local never reuses one;
# the compiler's warning on a type from an included file's anonymous namespace (every test fixture,
# in a batch) is off.
function(tavik_compile_in_batches target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    tavik_compile_apart(${ARGN})
endfunction()

# tavik_add_layer(name FOLDER dir [LINK_NAME name] DEPENDS layer...)
# A static library (an interface library while the folder has no sources) of dir's sources, whose
# include root holds one link, LINK_NAME (default: dir's last component) -> dir.
function(tavik_add_layer name)
    cmake_parse_arguments(ARG "" "FOLDER;LINK_NAME" "DEPENDS" ${ARGN})
    set(folder "${CMAKE_SOURCE_DIR}/${ARG_FOLDER}")
    get_filename_component(link_name "${ARG_FOLDER}" NAME)
    if(ARG_LINK_NAME)
        set(link_name "${ARG_LINK_NAME}")
    endif()

    set(root "${CMAKE_BINARY_DIR}/layers/${name}")
    get_filename_component(link_parent "${root}/${link_name}" DIRECTORY)
    file(MAKE_DIRECTORY "${link_parent}")
    file(CREATE_LINK "${folder}" "${root}/${link_name}" SYMBOLIC)

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${folder}/*.cpp")
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS "${folder}/*.h")
    tavik_check_no_parent_includes(${sources} ${headers})

    if(sources)
        add_library(${name} STATIC ${sources} ${headers})
        target_include_directories(${name} PUBLIC "${root}")
        target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
        set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
        # A precompiled set holds every framework header the layer includes, and costs two or three
        # objects' parsing to make: it pays only where many batches share it. A layer of four
        # batches or fewer (most of them) parses in each batch what that batch includes.
        tavik_framework_headers(framework_headers ${sources} ${headers})
        list(LENGTH sources source_count)
        if(framework_headers AND source_count GREATER 32)
            target_precompile_headers(${name} PRIVATE ${framework_headers})
        endif()
        tavik_compile_in_batches(${name} ${sources})
    else()
        add_library(${name} INTERFACE ${headers})
        target_include_directories(${name} INTERFACE "${root}")
        target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
    endif()
endfunction()

tavik_add_layer(tavik_platform FOLDER platform DEPENDS tavik_framework)
tavik_add_layer(tavik_core       FOLDER plugin/core       DEPENDS tavik_platform)
# Code the plug-in shares with its helper programs (the capture vocabulary, its framing and
# rendezvous, shared-memory regions and the PCM ring, the stem vocabulary and the stems' resampler),
# and the capture helper's own code above it.
tavik_add_layer(tavik_shared     FOLDER shared            DEPENDS tavik_platform PkgConfig::TAVIK_SOXR)
tavik_add_layer(tavik_capture_helper FOLDER helpers/capture_helper DEPENDS tavik_shared PkgConfig::TAVIK_PULSE)

# The capture helper program: its application object and entry point over the helper's layer.
add_executable(tavik_audio_capture
    "${CMAKE_SOURCE_DIR}/helpers/capture_app/TavikCaptureMain.cpp"
    "${CMAKE_SOURCE_DIR}/helpers/capture_app/TavikCaptureApplication.cpp")
target_link_libraries(tavik_audio_capture PRIVATE tavik_capture_helper)
set_target_properties(tavik_audio_capture PROPERTIES OUTPUT_NAME "tavik-audio-capture")
# The stem helper's own code (the inference runtime's binding, the inference engine, the separation
# pipeline, the job and its command line) over the shared stem vocabulary.
tavik_add_layer(tavik_stem_helper FOLDER helpers/stem_helper DEPENDS tavik_shared PkgConfig::TAVIK_FFTW)

# The stem helper program, TavikStemSeparation: its entry point over the helper's layer. Its build
# identifier is a digest of the sources it is built from, made again whenever one of them changes.
file(GLOB_RECURSE tavik_stem_helper_sources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/helpers/stem_helper/*.cpp" "${CMAKE_SOURCE_DIR}/helpers/stem_helper/*.h"
    "${CMAKE_SOURCE_DIR}/helpers/stems_app/*.cpp" "${CMAKE_SOURCE_DIR}/helpers/stems_app/*.h"
    "${CMAKE_SOURCE_DIR}/shared/stems/*.cpp" "${CMAKE_SOURCE_DIR}/shared/stems/*.h"
    "${CMAKE_SOURCE_DIR}/shared/TavikSharedMemory.cpp" "${CMAKE_SOURCE_DIR}/shared/TavikSharedMemory.h")
set(tavik_stem_helper_identifier "${CMAKE_BINARY_DIR}/generated/stem_helper_app/StemHelperBuildIdentifier.h")
string(REPLACE ";" "|" tavik_stem_helper_source_list "${tavik_stem_helper_sources}")
add_custom_command(OUTPUT "${tavik_stem_helper_identifier}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${tavik_stem_helper_identifier}" "-DROOT=${CMAKE_SOURCE_DIR}"
        "-DSOURCES=${tavik_stem_helper_source_list}" -P "${CMAKE_SOURCE_DIR}/cmake/StemHelperBuildIdentifier.cmake"
    DEPENDS ${tavik_stem_helper_sources} "${CMAKE_SOURCE_DIR}/cmake/StemHelperBuildIdentifier.cmake"
    VERBATIM)
add_executable(tavik_stem_separation
    "${CMAKE_SOURCE_DIR}/helpers/stems_app/TavikStemSeparationMain.cpp"
    "${tavik_stem_helper_identifier}")
target_include_directories(tavik_stem_separation PRIVATE "${CMAKE_BINARY_DIR}/generated/stem_helper_app")
target_link_libraries(tavik_stem_separation PRIVATE tavik_stem_helper)
set_target_properties(tavik_stem_separation PROPERTIES OUTPUT_NAME "TavikStemSeparation")
tavik_add_layer(tavik_engine_api FOLDER plugin/engine_api DEPENDS tavik_core)
tavik_add_layer(tavik_audio      FOLDER plugin/audio      DEPENDS tavik_core PkgConfig::TAVIK_FFTW)
tavik_add_layer(tavik_effects    FOLDER plugin/effects    DEPENDS tavik_audio)
# The reel video's own vocabulary: its frame ring, the encoder's command line and concat list, and
# the session's face towards the recorder card, which the export layer implements.
tavik_add_layer(tavik_reel       FOLDER plugin/reel       DEPENDS tavik_core)
# Stem separation's client: where the helper, runtime and model are installed, the helper's process
# and its line protocol, and the backend that runs one separation through it; the stem jobs, the
# reorientation and the combination build; and the stem cache: its files, its writer and the one
# reader (through the import's opener) that its loader and the exports use.
tavik_add_layer(tavik_stems      FOLDER plugin/stems      DEPENDS tavik_core tavik_shared tavik_audio)
tavik_add_layer(tavik_export     FOLDER plugin/export     DEPENDS tavik_effects tavik_reel tavik_shared tavik_stems PkgConfig::TAVIK_OPUSENC PkgConfig::TAVIK_JPEG)
# The engine, in sub-layers of its own (ARCHITECTURE.md draws them); each sees only those below it:
#   voice    what plays: the tracks' realtime state, both voice kinds and their renderers, the drum
#            machine, primed states, the block's settings and processors, the posts across threads
#   trigger  what starts and steers the voices: MIDI and the views' playback commands, the chop
#            triggering, the live voice parameters, the priming sweep
#   jobs     the track jobs: imports, reversal, resampling, audio swaps and peaks, chop analyses,
#            stem separation's queue and the stem jobs, exports
#   block    the block entry (RealtimeManager), its requests and the render pass
# A part that must reach a higher one does so through an interface the higher one implements
# (ActiveTrackControl, TrackJobControl, ReversalRefusals).
tavik_add_layer(tavik_engine_voice   FOLDER plugin/engine/voice   LINK_NAME engine/voice   DEPENDS tavik_effects tavik_engine_api)
tavik_add_layer(tavik_engine_trigger FOLDER plugin/engine/trigger LINK_NAME engine/trigger DEPENDS tavik_engine_voice)
tavik_add_layer(tavik_engine_jobs    FOLDER plugin/engine/jobs    LINK_NAME engine/jobs    DEPENDS tavik_engine_trigger tavik_export tavik_stems)
tavik_add_layer(tavik_engine_block   FOLDER plugin/engine/block   LINK_NAME engine/block   DEPENDS tavik_engine_jobs)
tavik_check_sublayer_order(plugin/engine voice trigger jobs block
    OWNERS VoiceLayer TriggerLayer JobLayer BlockLayer HOLDER RealtimeManager)
add_library(tavik_engine INTERFACE)
target_link_libraries(tavik_engine INTERFACE tavik_engine_block)
tavik_add_layer(tavik_state      FOLDER plugin/state      DEPENDS tavik_core)
tavik_add_layer(tavik_commands   FOLDER plugin/commands   DEPENDS tavik_core tavik_engine_api)
# External Record's client: the capture connection, the ring and its monitor, takes, icons. It
# hands audio to the engine through an interface the processor connects, so the views may use it.
tavik_add_layer(tavik_record     FOLDER plugin/record     DEPENDS tavik_core tavik_shared)
# The stem model's check (scripts/make-stem-model.sh): a second of audio separated through the stem
# client, the installed helper and the model in the product folder.
add_executable(tavik_stem_check "${CMAKE_SOURCE_DIR}/plugin/stems_check/TavikStemCheckMain.cpp")
target_link_libraries(tavik_stem_check PRIVATE tavik_stems)
set_target_properties(tavik_stem_check PROPERTIES OUTPUT_NAME "tavik-stem-check")
tavik_add_layer(tavik_ui         FOLDER plugin/ui         DEPENDS tavik_commands tavik_state tavik_engine_api tavik_record tavik_reel)

#===================================================================================================
# The plug-in target: the processor on top of every layer. juce_add_plugin makes it a static
# library that the LV2, VST3 and Standalone wrappers link, and so do the tests and benchmarks.
set(tavik_processor_root "${CMAKE_BINARY_DIR}/layers/processor")
file(MAKE_DIRECTORY "${tavik_processor_root}")
file(CREATE_LINK "${CMAKE_SOURCE_DIR}/plugin/processor" "${tavik_processor_root}/processor" SYMBOLIC)
file(GLOB TAVIK_PROCESSOR_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/plugin/processor/*.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/processor/*.h")
target_sources(TavikSampler PRIVATE ${TAVIK_PROCESSOR_SOURCES})
tavik_framework_headers(tavik_processor_framework_headers ${TAVIK_PROCESSOR_SOURCES})
target_precompile_headers(TavikSampler PRIVATE ${tavik_processor_framework_headers})
target_include_directories(TavikSampler PUBLIC "${tavik_processor_root}")
target_link_libraries(TavikSampler PUBLIC tavik_ui tavik_engine tavik_export)

# The Standalone's own application: the framework's window, plus a silent clock that keeps the
# engine running while no audio output is open. The layer sits above the processor; only the
# Standalone executable (and the clock's tests) link it.
tavik_add_layer(tavik_standalone FOLDER plugin/standalone DEPENDS TavikSampler)
target_compile_definitions(TavikSampler_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_link_libraries(TavikSampler_Standalone PRIVATE tavik_standalone)

# Consumers of the whole plug-in (tests, benchmarks): every layer and the processor.
add_library(tavik_plugin_code INTERFACE)
target_link_libraries(tavik_plugin_code INTERFACE TavikSampler)

# Test builds give the real-host tests a way in that a producer's build has not (see TestHooks.h).
option(TAVIK_TEST_HOOKS "Build the processor's test hooks (real-host tests)" OFF)
if(TAVIK_TEST_HOOKS)
    target_compile_definitions(TavikSampler PRIVATE TAVIK_TEST_HOOKS=1)
    target_compile_definitions(tavik_standalone PRIVATE TAVIK_TEST_HOOKS=1)
endif()
