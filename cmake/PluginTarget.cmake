# The plug-in. juce_add_plugin makes "TavikSampler" a static library holding all of the plug-in's
# code and the JUCE modules; the LV2, VST3 and Standalone wrappers link it, and so do the tests and
# benchmarks, so every class is usable without a host or a display.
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

file(GLOB_RECURSE TAVIK_PLUGIN_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/plugin/*.cpp"
    "${CMAKE_SOURCE_DIR}/plugin/*.h"
    "${CMAKE_SOURCE_DIR}/platform/linux/*.cpp"
    "${CMAKE_SOURCE_DIR}/platform/linux/*.h")
target_sources(TavikSampler PRIVATE ${TAVIK_PLUGIN_SOURCES})

target_include_directories(TavikSampler PUBLIC
    "${CMAKE_SOURCE_DIR}"
    "${CMAKE_SOURCE_DIR}/plugin")

target_compile_definitions(TavikSampler PUBLIC
    # Debian's packaging drops juce_add_plugin's LV2URI argument; without this the bundle gets a
    # relative URI that no host can match.
    JucePlugin_LV2URI="${TAVIK_LV2_URI}"
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_USE_MP3AUDIOFORMAT=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

target_link_libraries(TavikSampler
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_formats
        juce::juce_cryptography
        juce::juce_data_structures
        juce::juce_dsp
        juce::juce_gui_extra
        PkgConfig::TAVIK_CODECS
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# Consumers of the static library (tests, benchmarks) compile against the same module headers and
# definitions as the plug-in itself.
add_library(tavik_plugin_code INTERFACE)
target_link_libraries(tavik_plugin_code INTERFACE TavikSampler PkgConfig::TAVIK_CODECS)
target_include_directories(tavik_plugin_code INTERFACE
    $<TARGET_PROPERTY:TavikSampler,INCLUDE_DIRECTORIES>)
target_compile_definitions(tavik_plugin_code INTERFACE
    $<TARGET_PROPERTY:TavikSampler,COMPILE_DEFINITIONS>)
