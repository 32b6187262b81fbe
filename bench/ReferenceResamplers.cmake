# Reference sample-rate converters for the import benchmark (bench/ImportBench.cpp): libsamplerate
# (Debian libsamplerate0-dev) and the SoX resampler (libsoxr-dev). Each is compared only when it is
# installed; without them only our own resampler is measured. Include after tavik_bench is defined.
pkg_check_modules(TAVIK_SAMPLERATE IMPORTED_TARGET samplerate)
if(TAVIK_SAMPLERATE_FOUND)
    target_link_libraries(tavik_bench PRIVATE PkgConfig::TAVIK_SAMPLERATE)
    target_compile_definitions(tavik_bench PRIVATE TAVIK_HAVE_LIBSAMPLERATE=1)
endif()

pkg_check_modules(TAVIK_SOXR IMPORTED_TARGET soxr)
if(TAVIK_SOXR_FOUND)
    target_link_libraries(tavik_bench PRIVATE PkgConfig::TAVIK_SOXR)
    target_compile_definitions(tavik_bench PRIVATE TAVIK_HAVE_SOXR=1)
endif()
