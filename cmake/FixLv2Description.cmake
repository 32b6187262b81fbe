# Mends the LV2 description that the framework's generator writes into the bundle, so that it
# validates against the LV2 vocabulary (lv2_validate); the plug-in's URI, ports and preset stay as
# written. Run after the generator, as the LV2 target's post-build step:
#
#   cmake -DBUNDLE=<the .lv2 folder> -DURI=<the plug-in's URI> -P FixLv2Description.cmake
#
# Each mend replaces one exact piece of the generator's text. A piece found neither as written nor
# as mended stops the build, so a framework update that changes the text is seen, not half mended.
# Files are written to a temporary name and renamed.

foreach(required BUNDLE URI)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "FixLv2Description: ${required} is not set")
    endif()
endforeach()

# mend(FILE_VAR FILE_NAME WHAT FROM TO): FROM becomes TO in the text held in FILE_VAR.
function(mend text_var file_name what from to)
    set(text "${${text_var}}")
    string(FIND "${text}" "${to}" already)
    if(NOT already EQUAL -1)
        return()
    endif()
    string(FIND "${text}" "${from}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "FixLv2Description: ${file_name}: the generator's text for ${what} has changed; "
                            "update this script to the new text")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

function(write_atomically path text)
    file(WRITE "${path}.mending" "${text}")
    file(RENAME "${path}.mending" "${path}")
endfunction()

set(tab "\t")

# dsp.ttl: the maintainer and the release describe a project, so the plug-in says it is one.
file(READ "${BUNDLE}/dsp.ttl" dsp)
string(REGEX MATCH "\n${tab}a lv2:[A-Za-z]*Plugin( , doap:Project)? ;" plugin_class "${dsp}")
if(plugin_class STREQUAL "")
    message(FATAL_ERROR "FixLv2Description: dsp.ttl: the generator's text for the plug-in's class has changed; "
                        "update this script to the new text")
endif()
if(NOT plugin_class MATCHES "doap:Project")
    string(REPLACE " ;" " , doap:Project ;" project_class "${plugin_class}")
    string(REPLACE "${plugin_class}" "${project_class}" dsp "${dsp}")
endif()
# The maintainer's mail address is written as a relative address, which readers resolve to a file
# inside the bundle.
string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" dsp "${dsp}")
write_atomically("${BUNDLE}/dsp.ttl" "${dsp}")

# ui.ttl: "no user resize" is a feature, not extension data; the options interface is extension
# data, not a feature. Each stays in the list where it belongs.
file(READ "${BUNDLE}/ui.ttl" ui)
mend(ui ui.ttl "the extension data"
    "${tab}${tab}opts:interface ,\n${tab}${tab}ui:noUserResize ,\n${tab}${tab}ui:resize ;"
    "${tab}${tab}opts:interface ,\n${tab}${tab}ui:resize ;")
mend(ui ui.ttl "the optional features"
    "${tab}${tab}ui:noUserResize ,\n${tab}${tab}opts:interface ,\n${tab}${tab}opts:options ;"
    "${tab}${tab}ui:noUserResize ,\n${tab}${tab}opts:options ;")
write_atomically("${BUNDLE}/ui.ttl" "${ui}")

# manifest.ttl: the default preset's state names the program by a property of the plug-in's own,
# which the description then has to define and label.
file(READ "${BUNDLE}/manifest.ttl" manifest)
set(program_property "<${URI}:Program>")
string(FIND "${manifest}" "${program_property}\n" defined)
if(defined EQUAL -1)
    string(FIND "${manifest}" "${program_property} \"" used)
    if(used EQUAL -1)
        message(FATAL_ERROR "FixLv2Description: manifest.ttl: the preset's program property has changed")
    endif()
    string(STRIP "${manifest}" manifest)
    string(APPEND manifest "\n\n${program_property}\n"
        "${tab}a <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n"
        "${tab}rdfs:label \"Program\" ;\n"
        "${tab}rdfs:comment \"The program a preset selects.\" .\n")
    write_atomically("${BUNDLE}/manifest.ttl" "${manifest}")
endif()
