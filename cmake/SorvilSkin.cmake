# The skin images are rendered at build time by our own generator
# (tools/skin-generator) into the build's resource folder, build/bin/Resources,
# which the tests and tools in build/bin find beside their executables. Every
# plug-in format then carries a copy where the skin lookup finds it:
#   VST3        Sorvil.vst3/Contents/Resources (the bundle's contents folder)
#   LV2         Sorvil.lv2/Resources (beside the binary; the bundle is flat)
#   Standalone  Standalone/Resources (beside the executable)

set(sorvil_skin_quarter_strips
    Knob_Freq_filmstrip Knob_Threshold_filmstrip Knob_Ratio_filmstrip Knob_SCHP_filmstrip
    Knob_SCLP_filmstrip Knob_Attack_filmstrip Knob_Hold_filmstrip Knob_Release_filmstrip
    Knob_Knee_filmstrip Knob_Depth_filmstrip Knob_StereoLink_filmstrip Knob_Makeup_filmstrip
    Knob_In_filmstrip Knob_Mix_filmstrip Knob_Out_filmstrip Slider_filmstrip)

set(sorvil_skin_top_files base.png shadow.png power_on.png)
set(sorvil_skin_strip_files Toggle_Bypass_filmstrip.png Toggle_Listen_filmstrip.png Selector_filmstrip.png)
foreach(strip IN LISTS sorvil_skin_quarter_strips)
    foreach(part 1 2 3 4)
        list(APPEND sorvil_skin_strip_files ${strip}_q${part}.png)
    endforeach()
endforeach()
list(TRANSFORM sorvil_skin_strip_files PREPEND filmstrips/ OUTPUT_VARIABLE sorvil_skin_files)
list(PREPEND sorvil_skin_files ${sorvil_skin_top_files})
list(TRANSFORM sorvil_skin_files PREPEND ${SORVIL_RESOURCES_DIR}/ OUTPUT_VARIABLE sorvil_skin_outputs)

# Not shipped: the whole window composed from the images, for judging the artwork.
set(SORVIL_SKIN_PREVIEW ${CMAKE_BINARY_DIR}/skin-preview.png)

# The generator shares the sanitizer flags of the build, leak checks included.
add_custom_command(
    OUTPUT ${sorvil_skin_outputs} ${SORVIL_SKIN_PREVIEW}
    COMMAND $<TARGET_FILE:sorvil-skin-generator> ${SORVIL_RESOURCES_DIR} --preview ${SORVIL_SKIN_PREVIEW}
    DEPENDS sorvil-skin-generator
    COMMENT "Rendering the skin into ${SORVIL_RESOURCES_DIR}"
    VERBATIM)
add_custom_target(sorvil_skin ALL DEPENDS ${sorvil_skin_outputs})

# Copies the skin into a format's bundle, by a step of its own that runs whenever an
# image changed or a copy is missing (a bundle removed by hand), and that the format's
# link waits for: a bundle never shows a stale skin, and a change to the images
# relinks nothing. The destination is spelt from the core's artefact folder, since a
# step's outputs cannot name a target's file; SkinTests checks that each format finds
# exactly these files beside its binary.
get_target_property(sorvil_artefacts Sorvil LIBRARY_OUTPUT_DIRECTORY)
get_target_property(sorvil_product Sorvil JUCE_PRODUCT_NAME)

function(sorvil_bundle_skin format destination)
    if(NOT TARGET Sorvil_${format})
        return()
    endif()
    set(folder ${sorvil_artefacts}/${format}/${destination})
    list(TRANSFORM sorvil_skin_files PREPEND ${folder}/ OUTPUT_VARIABLE copies)
    list(TRANSFORM sorvil_skin_top_files PREPEND ${SORVIL_RESOURCES_DIR}/ OUTPUT_VARIABLE top)
    list(TRANSFORM sorvil_skin_strip_files PREPEND ${SORVIL_RESOURCES_DIR}/filmstrips/ OUTPUT_VARIABLE strips)
    add_custom_command(
        OUTPUT ${copies}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/filmstrips
        COMMAND ${CMAKE_COMMAND} -E copy ${top} ${folder}
        COMMAND ${CMAKE_COMMAND} -E copy ${strips} ${folder}/filmstrips
        DEPENDS ${sorvil_skin_outputs}
        COMMENT "Copying the skin into the ${format} format"
        VERBATIM)
    add_custom_target(sorvil_skin_${format} DEPENDS ${copies})
    add_dependencies(sorvil_skin_${format} sorvil_skin)
    add_dependencies(Sorvil_${format} sorvil_skin_${format})
endfunction()

sorvil_bundle_skin(VST3 "${sorvil_product}.vst3/Contents/Resources")
sorvil_bundle_skin(LV2 "${sorvil_product}.lv2/Resources")
sorvil_bundle_skin(Standalone "Resources")

# The tests read the generated skin from build/bin/Resources: render it before
# anything of theirs builds. SkinTests also checks every built format's copy and
# runs the generator itself.
# The test targets are defined later, in tests/.
function(sorvil_skin_for_tests)
    if(TARGET sorvil_test_support)
        add_dependencies(sorvil_test_support sorvil_skin)
    endif()
    if(NOT TARGET SkinTests)
        return()
    endif()
    target_compile_definitions(SkinTests PRIVATE SORVIL_SKIN_GENERATOR="$<TARGET_FILE:sorvil-skin-generator>")
    foreach(format Standalone VST3 LV2)
        if(TARGET Sorvil_${format})
            string(TOUPPER ${format} upper)
            target_compile_definitions(SkinTests PRIVATE
                SORVIL_${upper}_BINARY="$<TARGET_FILE:Sorvil_${format}>")
            add_dependencies(SkinTests Sorvil_${format})
        endif()
    endforeach()
endfunction()
cmake_language(DEFER CALL sorvil_skin_for_tests)
