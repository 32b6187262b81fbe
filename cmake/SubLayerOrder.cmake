# tavik_check_sublayer_order(parent sub... [OWNERS owner...] [HOLDER holder]): the sub-layers of
# one layer, lowest first, each a folder under parent. A file of one sub-layer that includes a header
# of a higher one (by its layer path, "engine/block/RenderPass.h", or by the bare name of a higher
# folder's header) stops the configure step, before any compiler could find the header some other
# way. (Between configure runs the compiler refuses the same include: a lower sub-layer's target does
# not see a higher one's root.) The sub-layers' own globs re-run the configure step when a file comes
# or goes.
#
# OWNERS names each sub-layer's owner class, in the sub-layers' order: the owner hands its parts
# what they use, so a part of a sub-layer that includes its own owner's header stops the configure
# step too. The owner's own files, and the holder's (the class that holds every owner), may.
function(tavik_check_sublayer_order parent)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "HOLDER" "OWNERS")
    set(subs ${arg_UNPARSED_ARGUMENTS})
    list(LENGTH subs sub_count)
    list(LENGTH arg_OWNERS owner_count)
    if(arg_OWNERS AND NOT owner_count EQUAL sub_count)
        message(FATAL_ERROR "tavik_check_sublayer_order: ${owner_count} owners for ${sub_count} sub-layers of ${parent}")
    endif()
    get_filename_component(layer_name "${parent}" NAME)
    set(higher ${subs})
    foreach(sub IN LISTS subs)
        list(REMOVE_ITEM higher "${sub}")
        set(owner "")
        if(arg_OWNERS)
            list(FIND subs "${sub}" index)
            list(GET arg_OWNERS ${index} owner)
        endif()
        set(higher_headers "")
        foreach(above IN LISTS higher)
            file(GLOB above_headers RELATIVE "${CMAKE_SOURCE_DIR}/${parent}/${above}"
                "${CMAKE_SOURCE_DIR}/${parent}/${above}/*.h")
            list(APPEND higher_headers ${above_headers})
        endforeach()
        file(GLOB_RECURSE files
            "${CMAKE_SOURCE_DIR}/${parent}/${sub}/*.h" "${CMAKE_SOURCE_DIR}/${parent}/${sub}/*.cpp")
        foreach(file IN LISTS files)
            get_filename_component(file_class "${file}" NAME_WE)
            file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
            foreach(line IN LISTS includes)
                string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" included "${line}")
                foreach(above IN LISTS higher)
                    if(included MATCHES "^${layer_name}/${above}/")
                        message(FATAL_ERROR "${file}: the ${sub} sub-layer includes ${included} from ${above}, above it")
                    endif()
                endforeach()
                if(included IN_LIST higher_headers)
                    message(FATAL_ERROR "${file}: the ${sub} sub-layer includes ${included}, a header of a sub-layer above it")
                endif()
                if(owner AND NOT file_class STREQUAL owner AND NOT file_class STREQUAL arg_HOLDER
                   AND (included STREQUAL "${owner}.h" OR included STREQUAL "${layer_name}/${sub}/${owner}.h"))
                    message(FATAL_ERROR "${file}: a part of the ${sub} sub-layer includes ${included}, its own owner's header; the owner hands its parts what they use")
                endif()
            endforeach()
        endforeach()
    endforeach()
endfunction()
