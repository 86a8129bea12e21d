# The conformance suite: a host of our own that loads the built LV2 and VST3
# binaries through JUCE's plug-in hosting. JUCE's modules compile again here,
# with hosting on; the plug-in's own code is only reached through the binaries.
juce_add_console_app(sorvil_conformance PRODUCT_NAME "sorvil-conformance")
file(GLOB sorvil_conformance_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Conformance*.cpp)
target_sources(sorvil_conformance PRIVATE ${sorvil_conformance_sources})
target_compile_definitions(sorvil_conformance PRIVATE
    ${sorvil_config_defines}
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    SORVIL_LV2_BUNDLE="$<TARGET_FILE_DIR:Sorvil_LV2>"
    SORVIL_VST3_BINARY_DIR="$<TARGET_FILE_DIR:Sorvil_VST3>")
find_package(X11 REQUIRED)
target_link_libraries(sorvil_conformance PRIVATE
    X11::X11
    juce::juce_audio_utils
    juce::juce_recommended_config_flags
    GTest::gtest)
add_dependencies(sorvil_conformance Sorvil_LV2 Sorvil_VST3)

add_test(NAME Conformance COMMAND sorvil_conformance --gtest_brief=1)
set_tests_properties(Conformance PROPERTIES TIMEOUT 600 LABELS "lv2;vst3")
