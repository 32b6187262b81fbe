# The sub-layer check over small trees of two sub-layers: a downward include passes, an upward one
# (by the higher sub-layer's path or by a bare header name) stops the check with the file named, and
# so does a part that includes its own sub-layer's owner; the owner itself and the holder of the
# owners may.
# Run as: cmake -DCHECK=<SubLayerOrder.cmake> -DWORK=<scratch folder> -P SubLayerOrderTest.cmake
cmake_minimum_required(VERSION 3.22)

set(cases
    "downward|block/High.h|#include \"engine/voice/Low.h\"|pass"
    "upward by path|voice/Low.h|#include \"engine/block/High.h\"|fail"
    "upward by bare name|voice/Low.h|#include \"High.h\"|fail"
    "other layers' headers|voice/Low.h|#include \"core/SessionModel.h\"|pass"
    "part includes its owner by bare name|voice/Low.h|#include \"VoiceOwner.h\"|fail"
    "part includes its owner by path|block/High.h|#include \"engine/block/BlockOwner.h\"|fail"
    "owner includes its part|voice/VoiceOwner.h|#include \"Low.h\"|pass"
    "higher owner includes a lower owner|block/BlockOwner.h|#include \"engine/voice/VoiceOwner.h\"|pass"
    "holder includes the owner|block/Holder.h|#include \"BlockOwner.h\"|pass")

set(failures 0)
foreach(row IN LISTS cases)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 name)
    list(GET row 1 file)
    list(GET row 2 line)
    list(GET row 3 expected)

    set(tree "${WORK}/sublayer-order")
    file(REMOVE_RECURSE "${tree}")
    file(WRITE "${tree}/plugin/engine/voice/Low.h" "#pragma once\n")
    file(WRITE "${tree}/plugin/engine/block/High.h" "#pragma once\n")
    file(WRITE "${tree}/plugin/engine/voice/VoiceOwner.h" "#pragma once\n")
    file(WRITE "${tree}/plugin/engine/block/BlockOwner.h" "#pragma once\n")
    file(WRITE "${tree}/plugin/engine/block/Holder.h" "#pragma once\n")
    file(APPEND "${tree}/plugin/engine/${file}" "${line}\n")
    file(WRITE "${tree}/run.cmake"
        "cmake_minimum_required(VERSION 3.22)\n"
        "set(CMAKE_SOURCE_DIR \"${tree}\")\n"
        "include(\"${CHECK}\")\n"
        "tavik_check_sublayer_order(plugin/engine voice block OWNERS VoiceOwner BlockOwner HOLDER Holder)\n")

    execute_process(COMMAND "${CMAKE_COMMAND}" -P "${tree}/run.cmake" RESULT_VARIABLE result ERROR_VARIABLE said)

    if(expected STREQUAL "pass" AND NOT result EQUAL 0)
        message(SEND_ERROR "${name}: refused: ${said}")
        math(EXPR failures "${failures} + 1")
    elseif(expected STREQUAL "fail" AND (result EQUAL 0 OR NOT said MATCHES "${file}"))
        message(SEND_ERROR "${name}: not refused with the file named: ${said}")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) failed")
endif()
