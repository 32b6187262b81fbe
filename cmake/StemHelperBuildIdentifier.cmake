# Writes OUTPUT: a header that names the stem helper's build by the first 16 hexadecimal digits of
# a digest of its own sources (SOURCES, paths separated by "|"; their names taken relative to
# ROOT), so that the same sources always give the same identifier. The header is rewritten only
# when the identifier changes.
set(digests "")
string(REPLACE "|" ";" SOURCES "${SOURCES}")
list(SORT SOURCES)
foreach(source IN LISTS SOURCES)
    file(SHA256 "${source}" digest)
    file(RELATIVE_PATH name "${ROOT}" "${source}")
    string(APPEND digests "${name} ${digest}\n")
endforeach()
string(SHA256 combined "${digests}")
string(SUBSTRING "${combined}" 0 16 identifier)

set(content "#pragma once\n\n// Generated from the helper's sources; see cmake/StemHelperBuildIdentifier.cmake.\ninline constexpr const char* stemHelperBuildIdentifier = \"${identifier}\";\n")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL content)
    file(WRITE "${OUTPUT}" "${content}")
endif()
