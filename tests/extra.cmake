# The LV2 description checks: the system's validators and the sidechain marks.
if(TARGET Sorvil_LV2)
    foreach(check lv2_validate sord_validate sidechain)
        set(name Lv2Description_${check})
        add_test(NAME ${name}
            COMMAND ${CMAKE_COMMAND} -DBUNDLE=$<TARGET_FILE_DIR:Sorvil_LV2> -DCHECK=${check}
                    -P ${CMAKE_CURRENT_SOURCE_DIR}/hosting/Lv2Description.cmake)
        set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED:" TIMEOUT 120 LABELS lv2)
    endforeach()
endif()

# The conformance suite against the built LV2 and VST3 binaries.
if(TARGET Sorvil_LV2 AND TARGET Sorvil_VST3)
    include(${CMAKE_CURRENT_LIST_DIR}/hosting/Conformance.cmake)
endif()
