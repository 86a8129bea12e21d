# JUCE 7.0.5's plug-in wrappers, mended where hosts would see the plug-in
# allocate on the audio thread, overrun the heap, show wrong values, list
# thousands of controller entries or lose the sidechain; its parameter state,
# which a host's thread could race; and its String, which bytes that are not
# UTF-8 made write past its block. Each mend edits an exact piece of
# framework text in a copy under the build tree, which the format target (or the
# core library) then compiles instead. A mend never vanishes silently:
# - a piece of text that is not found exactly once stops the configuration;
# - a wrapper source that is no longer where the mend swaps it stops it too;
# - every mended copy defines a marker symbol that the format's link requires
#   (for the core library, every link that uses it), so a build that compiles
#   JUCE's own copy instead fails to link.
# A newer JUCE needs a look (and most likely fewer mends).
set(sorvil_mended_root ${CMAKE_BINARY_DIR}/juce_mended)

# The marker a mended copy of a module file defines: its path, spelt as a C name.
function(sorvil_mend_marker relative_path out_var)
    string(MAKE_C_IDENTIFIER "sorvil_mended_${relative_path}" marker)
    set(${out_var} ${marker} PARENT_SCOPE)
endfunction()

# Copies a module file (path relative to the modules folder) into the mended
# tree for the given format target or static library, replacing the text in each
# variable named by OLD with the one named by the NEW that follows it (variable
# names, because the texts hold semicolons), and makes the target's link require
# the copy's marker.
function(sorvil_mend format_target relative_path)
    set(original ${JUCE_MODULES_DIR}/${relative_path})
    file(READ ${original} text)
    string(REPLACE "\r\n" "\n" text "${text}") # the module sources have Windows line ends
    set(pairs ${ARGN})
    while(pairs)
        list(POP_FRONT pairs old_var new_var)
        string(FIND "${text}" "${${old_var}}" first)
        string(FIND "${text}" "${${old_var}}" last REVERSE)
        if(first EQUAL -1 OR NOT first EQUAL last)
            message(FATAL_ERROR "${original} changed (${old_var}): revisit cmake/SorvilWrapperMends.cmake")
        endif()
        string(REPLACE "${${old_var}}" "${${new_var}}" text "${text}")
    endwhile()

    # Weak, so a mended header may be compiled into several units of the target.
    sorvil_mend_marker(${relative_path} marker)
    string(APPEND text "
// Added by cmake/SorvilWrapperMends.cmake: the format's link requires this
// symbol, so a build that compiles the unmended file instead fails.
extern \"C\" __attribute__ ((weak, used)) void ${marker}() {}
")
    # A static library is archived, not linked: the links that use it require it.
    get_target_property(type ${format_target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
        set(scope INTERFACE)
    else()
        set(scope PRIVATE)
    endif()
    target_link_options(${format_target} ${scope} "LINKER:--require-defined=${marker}")

    # Written only when different, so rebuilds stay incremental.
    set(mended ${sorvil_mended_root}/${relative_path})
    set(previous "")
    if(EXISTS ${mended})
        file(READ ${mended} previous)
    endif()
    if(NOT previous STREQUAL text)
        file(WRITE ${mended} "${text}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${original})
endfunction()

# Makes a JUCE wrapper target compile the mended copy of one of its sources in
# place of the original; with ONLY_FOR, only in the one target that links it
# (a module's other users, such as the test hosts, keep the original).
function(sorvil_compile_mended wrapper_target relative_path)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "ONLY_FOR" "")
    set(original ${JUCE_MODULES_DIR}/${relative_path})
    get_target_property(sources ${wrapper_target} INTERFACE_SOURCES)
    list(FIND sources "${original}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${wrapper_target} no longer compiles ${original}: revisit cmake/SorvilWrapperMends.cmake")
    endif()
    set(mended ${sorvil_mended_root}/${relative_path})
    if(arg_ONLY_FOR)
        set(mended "$<IF:$<STREQUAL:$<TARGET_PROPERTY:NAME>,${arg_ONLY_FOR}>,${mended},${original}>")
    endif()
    list(REMOVE_AT sources ${at})
    list(INSERT sources ${at} "${mended}")
    set_property(TARGET ${wrapper_target} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

# Makes the core library compile a module's unit copied unchanged beside the
# module's mended sources: the unit's relative includes find those copies first,
# and its other relative includes fall back to the module's own folder.
function(sorvil_compile_mended_module module)
    set(unit ${module}/${module}.cpp)
    sorvil_mend(Sorvil ${unit})
    set_source_files_properties(${sorvil_mended_root}/${unit} PROPERTIES
        COMPILE_OPTIONS "-iquote;${JUCE_MODULES_DIR}/${module}")
    sorvil_compile_mended(${module} ${unit} ONLY_FOR Sorvil)
endfunction()

# Makes a format compile its client unit mended, so that the unit includes the
# mended sources beside it rather than the framework's.
function(sorvil_compile_mended_client format)
    set(unit juce_audio_plugin_client/juce_audio_plugin_client_${format}.cpp)
    sorvil_mend(Sorvil_${format} ${unit})
    sorvil_compile_mended(juce_audio_plugin_client_${format} ${unit})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/SorvilLv2ClientMends.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SorvilStandaloneMends.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SorvilVst3ClientMends.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SorvilParameterStateMend.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SorvilStringMend.cmake)
