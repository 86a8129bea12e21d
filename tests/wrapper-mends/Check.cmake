# A mend that stops applying fails the configure or the build, never silently.
#
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch> -DGENERATOR=<generator>
#         -DFRAMEWORK_MODULES_DIR=<the framework's modules> -P Check.cmake
cmake_minimum_required(VERSION 3.22)

# The parameter state mend retypes one of the framework's constructors into the
# other: every change in the retyped one must stop it, a line changed or a line
# added after it, wherever in that constructor.
set(state_source juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.cpp)
set(retyped_signature "AudioProcessorValueTreeState::AudioProcessorValueTreeState (AudioProcessor& p, UndoManager* um)")
file(READ ${FRAMEWORK_MODULES_DIR}/${state_source} state_text)
string(FIND "${state_text}" "${retyped_signature}" retyped_at)
if(retyped_at EQUAL -1)
    message(FATAL_ERROR "no retyped constructor in ${FRAMEWORK_MODULES_DIR}/${state_source}")
endif()

# Where line `index` of the retyped constructor starts (0: its signature) and
# where its text ends, before its line end. (CMake reads the source without its
# carriage returns, as the mend does.)
function(retyped_line index start_var end_var)
    set(start ${retyped_at})
    foreach(skipped RANGE ${index})
        string(SUBSTRING "${state_text}" ${start} -1 rest)
        string(FIND "${rest}" "\n" line_length)
        if(NOT skipped EQUAL index)
            math(EXPR start "${start} + ${line_length} + 1")
        endif()
    endforeach()
    math(EXPR end "${start} + ${line_length}")
    set(${start_var} ${start} PARENT_SCOPE)
    set(${end_var} ${end} PARENT_SCOPE)
endfunction()

# Lays out the framework's sources the core library's mends edit, the parameter
# state's with the case's change, beside stand-in module units in `modules`.
function(lay_state_modules case modules)
    set(text "${state_text}")
    if(case MATCHES "^state_line([0-9]+)_(changed|followed)$")
        retyped_line(${CMAKE_MATCH_1} start end)
        if(CMAKE_MATCH_2 STREQUAL "changed")
            set(at ${end})
            set(added " /* changed */")
        else()
            math(EXPR at "${end} + 1")
            set(added "    jassert (processor.getParameters().isEmpty());\n")
        endif()
        string(SUBSTRING "${text}" 0 ${at} head)
        string(SUBSTRING "${text}" ${at} -1 tail)
        set(text "${head}${added}${tail}")
    endif()
    file(REMOVE_RECURSE ${modules})
    file(WRITE ${modules}/${state_source} "${text}")
    file(COPY ${FRAMEWORK_MODULES_DIR}/juce_core/text/juce_String.cpp DESTINATION ${modules}/juce_core/text)
    foreach(module juce_audio_processors juce_core)
        file(COPY ${CMAKE_CURRENT_LIST_DIR}/modules/${module}/${module}.cpp DESTINATION ${modules}/${module})
    endforeach()
endfunction()

# case, the step that must fail ("" when none), and what it must say
set(cases
    "applies|none|"
    "text_changed|configure|changed \\(old\\): revisit"
    "source_moved|configure|no longer compiles"
    "copy_not_compiled|build|required symbol `sorvil_mended_fixture_fixture_client_cpp' not defined"
    "core_applies|none|"
    "core_copy_not_compiled|build|required symbol `sorvil_mended_fixture_fixture_client_cpp' not defined"
    "core_only_for_another|build|required symbol `sorvil_mended_fixture_fixture_client_cpp' not defined"
    "state_applies|none|")
# Every line of the retyped constructor, up to its closing brace.
set(state_changed "juce_AudioProcessorValueTreeState.cpp changed \\(")
set(line 0)
while(TRUE)
    retyped_line(${line} start end)
    math(EXPR length "${end} - ${start}")
    string(SUBSTRING "${state_text}" ${start} ${length} line_text)
    list(APPEND cases "state_line${line}_changed|configure|${state_changed}")
    if(line_text STREQUAL "}")
        break()
    endif()
    list(APPEND cases "state_line${line}_followed|configure|${state_changed}")
    math(EXPR line "${line} + 1")
    if(line GREATER 40)
        message(FATAL_ERROR "no end to the retyped constructor in ${FRAMEWORK_MODULES_DIR}/${state_source}")
    endif()
endwhile()

foreach(entry IN LISTS cases)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 case)
    list(GET fields 1 failing)
    list(GET fields 2 says)
    set(dir ${WORK_DIR}/${case})
    file(REMOVE_RECURSE ${dir})

    if(case MATCHES "^state_")
        lay_state_modules(${case} ${dir}-modules)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${dir} -G ${GENERATOR}
                            -DCASE=${case} -DSORVIL_SOURCE_DIR=${SOURCE_DIR} -DSTATE_MODULES=${dir}-modules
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
