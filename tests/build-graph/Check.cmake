# The build's own graph, as ninja holds it: the skin generator builds without the
# core library, so a change to the engine renders no skin; and no format's link
# takes the skin images as inputs, so a change to the artwork relinks nothing
# (the images reach the bundles by their own copy step, which the link only waits for).
#
#   cmake -DNINJA=<ninja> -DBUILD_DIR=<tree> -DFORMATS="VST3;LV2;Standalone" -P Check.cmake
cmake_minimum_required(VERSION 3.22)

function(ninja_tool out)
    execute_process(COMMAND ${NINJA} -C ${BUILD_DIR} -t ${ARGN}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "ninja -t ${ARGN} failed: ${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The file a target builds: the one input of its phony edge.
function(artefact_of target out)
    ninja_tool(query query ${target})
    if(NOT query MATCHES "input: phony\n +([^\n]+)\n")
        message(FATAL_ERROR "no single artefact for ${target}:\n${query}")
    endif()
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

artefact_of(sorvil-skin-generator generator)
ninja_tool(inputs inputs ${generator})
if(inputs MATCHES "CMakeFiles/Sorvil\\.dir/|libSorvil_SharedCode")
    message(FATAL_ERROR "the skin generator builds from the core library")
endif()

foreach(format IN LISTS FORMATS)
    artefact_of(Sorvil_${format} binary)
    ninja_tool(query query ${binary})
    string(REGEX REPLACE ".*\n  input: [^\n]*\n(.*)\n  outputs:.*" "\\1" link_inputs "${query}")
    string(REPLACE "\n" ";" link_inputs "${link_inputs}")
    foreach(input IN LISTS link_inputs)
        # "||" marks an input the link waits for without depending on it.
        if(input MATCHES "\\.png$" AND NOT input MATCHES "^ *\\|\\| ")
            message(FATAL_ERROR "the ${format} link depends on a skin image: ${input}")
        endif()
    endforeach()
endforeach()
message(STATUS "The skin builds apart from the core and the format links.")
