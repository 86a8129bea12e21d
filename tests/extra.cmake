# Extra wiring for particular test executables.

# The render tests run the built command as a user would.
foreach(render_test RenderTests RenderCheckTests RenderFileTests RenderInputTests RenderPresetTests)
    if(TARGET ${render_test} AND TARGET sorvil-render)
        add_dependencies(${render_test} sorvil-render)
        target_compile_definitions(${render_test} PRIVATE SORVIL_RENDER_BINARY="$<TARGET_FILE:sorvil-render>")
    endif()
endforeach()

# Loading the built plug-in formats through the framework's own hosting.
if(SORVIL_PLUGIN_FORMATS)
    add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/hosting ${CMAKE_CURRENT_BINARY_DIR}/hosting)
endif()

# The LV2 description checks: the system's validators, the sidechain marks, the class and preset.
if(TARGET Sorvil_LV2)
    foreach(check lv2_validate sord_validate sidechain catalogue)
        set(name Lv2Description_${check})
        add_test(NAME ${name}
            COMMAND ${CMAKE_COMMAND} -DBUNDLE=$<TARGET_FILE_DIR:Sorvil_LV2> -DCHECK=${check}
                    -P ${CMAKE_CURRENT_LIST_DIR}/hosting/Lv2Description.cmake)
        set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:" TIMEOUT 120 LABELS lv2)
    endforeach()
endif()

# The framework mends fail the configure or the build when they stop applying.
add_test(NAME WrapperMendsCannotVanish
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/wrapper-mends
            -DGENERATOR=${CMAKE_GENERATOR} -DFRAMEWORK_MODULES_DIR=${JUCE_MODULES_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/wrapper-mends/Check.cmake)
set_tests_properties(WrapperMendsCannotVanish PROPERTIES TIMEOUT 300)

# A change to the core renders no skin, a change to the skin relinks no format.
if(CMAKE_GENERATOR STREQUAL "Ninja")
    set(sorvil_built_formats Standalone)
    if(SORVIL_PLUGIN_FORMATS)
        list(APPEND sorvil_built_formats VST3 LV2)
    endif()
    add_test(NAME SkinBuildsApart
        COMMAND ${CMAKE_COMMAND} -DNINJA=${CMAKE_MAKE_PROGRAM} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                "-DFORMATS=${sorvil_built_formats}" -P ${CMAKE_CURRENT_LIST_DIR}/build-graph/Check.cmake)
    set_tests_properties(SkinBuildsApart PROPERTIES TIMEOUT 60)
endif()

# Files saved by earlier versions, read in place.
if(TARGET SavedFileTests)
    target_compile_definitions(SavedFileTests PRIVATE
        SORVIL_SAVED_FILES_DIR="${CMAKE_CURRENT_LIST_DIR}/data/saved-1.3.1")
endif()
