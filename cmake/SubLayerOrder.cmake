# tavik_check_sublayer_order(parent sub...): the sub-layers of one layer, lowest first, each a folder
# under parent. A file of one sub-layer that includes a header of a higher one (by its layer path,
# "engine/block/RenderPass.h", or by the bare name of a higher folder's header) stops the configure
# step, before any compiler could find the header some other way. (Between configure runs the
# compiler refuses the same include: a lower sub-layer's target does not see a higher one's root.)
# The sub-layers' own globs re-run the configure step when a file comes or goes.
function(tavik_check_sublayer_order parent)
    get_filename_component(layer_name "${parent}" NAME)
    set(higher ${ARGN})
    foreach(sub IN LISTS ARGN)
        list(REMOVE_ITEM higher "${sub}")
        set(higher_headers "")
        foreach(above IN LISTS higher)
            file(GLOB above_headers RELATIVE "${CMAKE_SOURCE_DIR}/${parent}/${above}"
                "${CMAKE_SOURCE_DIR}/${parent}/${above}/*.h")
            list(APPEND higher_headers ${above_headers})
        endforeach()
        file(GLOB_RECURSE files
            "${CMAKE_SOURCE_DIR}/${parent}/${sub}/*.h" "${CMAKE_SOURCE_DIR}/${parent}/${sub}/*.cpp")
        foreach(file IN LISTS files)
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
            endforeach()
        endforeach()
    endforeach()
endfunction()
