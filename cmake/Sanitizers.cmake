# Sanitizer builds use their own build type: light optimisation and line tables keep both the
# compile time and the reports reasonable. JUCE's module sources are compiled into our targets, so
# they get the same instrumentation as our own code.
set(CMAKE_C_FLAGS_SANITIZE "-O1 -g1 -DNDEBUG" CACHE STRING "" FORCE)
set(CMAKE_CXX_FLAGS_SANITIZE "-O1 -g1 -DNDEBUG" CACHE STRING "" FORCE)

if(TAVIK_LIBFUZZER)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TAVIK_LIBFUZZER needs clang (CXX=clang++)")
    endif()
    # Coverage for libFuzzer everywhere; the targets link its driver themselves.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(TAVIK_SANITIZER STREQUAL "address")
    # Every undefined-behaviour report stops the run (the framework's own index reports come back to
    # the runtime: see PluginTarget.cmake).
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(TAVIK_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(TAVIK_SANITIZER)
    message(FATAL_ERROR "TAVIK_SANITIZER must be empty, address or thread")
endif()
