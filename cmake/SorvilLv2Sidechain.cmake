# JUCE's LV2 manifest helper writes the sidechain bus as a plain port group, so
# many hosts take the key for more main inputs. A post-build step mends the
# generated description (see SorvilLv2Patch.cmake for everything it changes).
if(TARGET Sorvil_LV2)
    set(sorvil_lv2_patch_script ${CMAKE_CURRENT_LIST_DIR}/SorvilLv2Patch.cmake)
    # POST_BUILD commands run in the order they were added: after the helper.
    add_custom_command(TARGET Sorvil_LV2 POST_BUILD
        COMMAND ${CMAKE_COMMAND} -DBUNDLE=$<TARGET_FILE_DIR:Sorvil_LV2> -P ${sorvil_lv2_patch_script}
        COMMENT "Marking the LV2 sidechain ports"
        VERBATIM)
    # A changed script relinks the bundle, which regenerates and mends it again.
    set_property(TARGET Sorvil_LV2 APPEND PROPERTY LINK_DEPENDS ${sorvil_lv2_patch_script})
endif()
