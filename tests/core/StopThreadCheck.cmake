# Every thread of ours ends by being asked and joined: stopThread (-1). A stopThread with a time
# limit kills a thread that overruns it (on a loaded machine, one merely not scheduled in time), and
# the cancel's unwind through the framework's catch-all aborts the host. Where a wait must have a
# limit, ThreadReaper takes the thread and lets it finish on its own.
#
# Lists every stopThread call in our sources and fails on one with a time limit that the list
# below does not name, on any killThread, and in the product on the framework's ThreadPool (its
# destruction gives each thread half a second, then kills it) and its callAfterDelay (a timer of
# nobody's, left in the framework's timer thread when the plug-in unloads).
#
# Usage: cmake -DSOURCE_DIR=<source root> -P StopThreadCheck.cmake
cmake_minimum_required(VERSION 3.16)

# Timed stops that another change is replacing, by file.
set(allowed_timed_stops
    # The capture connection's threads (the plug-in's socket and the helper's IPC server).
    plugin/record/CaptureSocket.cpp
    helpers/capture_helper/CaptureIpcServer.cpp)

set(product_folders plugin helpers platform shared)
set(all_folders ${product_folders} tests bench)

set(globs "")
foreach(folder IN LISTS all_folders)
    list(APPEND globs "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
endforeach()
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" ${globs})
list(SORT files)

set(failures "")
set(count 0)

foreach(file IN LISTS files)
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "(stopThread|killThread|ThreadPool|callAfterDelay)")
    string(REGEX MATCH "^[^/]+" folder "${file}")

    # (A semicolon splits a line into list items here, so a statement is one item.)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" code)
        string(REGEX REPLACE "//.*$" "" code "${code}")   # comments may name them freely

        if(code MATCHES "killThread[ \t]*\\(")
            list(APPEND failures "${file}: a thread killed: ${code}")
        endif()

        if(code MATCHES "juce::ThreadPool[ \t]*[>( ]" AND folder IN_LIST product_folders)
            list(APPEND failures "${file}: the framework's ThreadPool kills its threads at destruction: ${code}")
        endif()

        if(code MATCHES "callAfterDelay[ \t]*\\(" AND folder IN_LIST product_folders)
            list(APPEND failures "${file}: a timer nobody owns outlives the plug-in at unload (use DelayedCall): ${code}")
        endif()

        if(code MATCHES "stopThread[ \t]*\\(([^)]*)\\)")
            string(STRIP "${CMAKE_MATCH_1}" limit)
            math(EXPR count "${count} + 1")

            if(limit STREQUAL "-1")
                message(STATUS "joined        ${file}: ${code}")
            elseif(file IN_LIST allowed_timed_stops)
                message(STATUS "timed, listed ${file}: ${code}")
            else()
                list(APPEND failures "${file}: stopThread with a time limit (${limit}), join with -1 or hand the thread to ThreadReaper: ${code}")
            endif()
        endif()
    endforeach()
endforeach()

message(STATUS "${count} stopThread calls")

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Threads stopped by force:\n  ${text}")
endif()
