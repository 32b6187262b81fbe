# Reference sample-rate converters for the import benchmark (bench/ImportBench.cpp): libsamplerate
# (Debian libsamplerate0-dev), compared only when it is installed, and the SoX resampler
# (libsoxr-dev), which the stem conversions use and the build therefore always finds. Include after
# tavik_bench is defined.
pkg_check_modules(TAVIK_SAMPLERATE IMPORTED_TARGET samplerate)
if(TAVIK_SAMPLERATE_FOUND)
    target_link_libraries(tavik_bench PRIVATE PkgConfig::TAVIK_SAMPLERATE)
    target_compile_definitions(tavik_bench PRIVATE TAVIK_HAVE_LIBSAMPLERATE=1)
endif()

target_link_libraries(tavik_bench PRIVATE PkgConfig::TAVIK_SOXR)
target_compile_definitions(tavik_bench PRIVATE TAVIK_HAVE_SOXR=1)
