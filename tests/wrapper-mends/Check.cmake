# A mend that stops applying fails the configure or the build, never silently.
#
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -DGENERATOR=<generator> -P Check.cmake
cmake_minimum_required(VERSION 3.22)

# case, the step that must fail ("" when none), and what it must say
set(cases
    "applies|none|"
    "text_changed|configure|changed \\(old\\): revisit"
    "source_moved|configure|no longer compiles"
    "copy_not_compiled|build|required symbol `sorvil_mended_fixture_fixture_client_cpp' not defined"
    "core_applies|none|"
    "core_copy_not_compiled|build|required symbol `sorvil_mended_fixture_fixture_client_cpp' not defined"
    "core_only_for_another|build|required symbol `sorvil_mended_fixture_fixture_client_cpp' not defined")

foreach(entry IN LISTS cases)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 case)
    list(GET fields 1 failing)
    list(GET fields 2 says)
    set(dir ${WORK_DIR}/${case})
    file(REMOVE_RECURSE ${dir})

    execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${dir} -G ${GENERATOR}
                            -DCASE=${case} -DSORVIL_SOURCE_DIR=${SOURCE_DIR}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(step configure)
    if(rc EQUAL 0)
        execute_process(COMMAND ${CMAKE_COMMAND} --build ${dir}
                        RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
        set(step build)
    endif()

    if(failing STREQUAL "none")
        if(NOT rc EQUAL 0)
            message(FATAL_ERROR "${case}: the ${step} failed:\n${out}${err}")
        endif()
    elseif(rc EQUAL 0 OR NOT step STREQUAL failing)
        message(FATAL_ERROR "${case}: expected the ${failing} to fail, got to the ${step} with result ${rc}:\n${out}${err}")
    else()
        # CMake wraps its messages at the terminal width: match across line breaks.
        string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
        if(NOT said MATCHES "${says}")
            message(FATAL_ERROR "${case}: the ${failing} failed without saying '${says}':\n${out}${err}")
        endif()
    endif()
    message("${case}: as expected")
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
