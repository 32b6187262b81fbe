# Repeated builds on one machine come from the compiler cache when it is installed. Paths under the
# source folder are hashed relative to it, and __FILE__ (in every test assertion) names a source by
# its path in the checkout, so a fresh clone in another folder hits what an earlier build cached (but
# for the few test objects whose definitions hold a path of the build). A precompiled header is
# hashed by the checksum our launcher writes beside it (ccache-launcher.sh).
add_compile_options("-fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=")

option(TAVIK_USE_CCACHE "Compile through ccache when it is installed" ON)
find_program(TAVIK_CCACHE_PROGRAM ccache)

if(TAVIK_USE_CCACHE AND TAVIK_CCACHE_PROGRAM)
    set(launcher env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=true
                     CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
                     CCACHE_PCH_EXTSUM=true
                     "${CMAKE_CURRENT_LIST_DIR}/ccache-launcher.sh" "${TAVIK_CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
