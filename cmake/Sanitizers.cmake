# Global sanitizer flags: JUCE's module sources are compiled into our targets, so they get the same
# instrumentation as our own code.
if(TAVIK_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(TAVIK_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(TAVIK_SANITIZER)
    message(FATAL_ERROR "TAVIK_SANITIZER must be empty, address or thread")
endif()
