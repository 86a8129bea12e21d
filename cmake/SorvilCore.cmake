# The plug-in's shared code is the one core library: the formats, the tests, the
# host stand-in and the benchmarks all link it, so JUCE's modules compile once.
if(SORVIL_PLUGIN_FORMATS)
    set(sorvil_formats LV2 VST3 Standalone)
else()
    set(sorvil_formats Standalone)
endif()

juce_add_plugin(Sorvil
    PRODUCT_NAME "Sorvil"
    COMPANY_NAME "Tollmark"
    COMPANY_WEBSITE "https://tollmark.example"
    BUNDLE_ID "com.tollmark.sorvil"
    PLUGIN_MANUFACTURER_CODE Tmrk
    PLUGIN_CODE Srvd
    VERSION 1.3.1
    DESCRIPTION "Sorvil"
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS TRUE
    LV2URI "urn:tollmark:sorvil"
    VST3_CATEGORIES Fx Dynamics
    FORMATS ${sorvil_formats})

file(GLOB sorvil_core_sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/processor/*.cpp
    ${CMAKE_SOURCE_DIR}/editor/*.cpp
    ${CMAKE_SOURCE_DIR}/editor/skin/*.cpp
    ${CMAKE_SOURCE_DIR}/editor/ui/*.cpp
    ${CMAKE_SOURCE_DIR}/standalone/*.cpp)
target_sources(Sorvil PRIVATE ${sorvil_core_sources})
target_include_directories(Sorvil PRIVATE ${CMAKE_SOURCE_DIR})

if(SORVIL_ASSERTIONS)
    # A debug build of the framework, leak detector included, whose assertions go
    # through juce::Logger, where the tests see them. (The framework's own CMake
    # still adds NDEBUG outside the Debug configuration; DEBUG wins for JUCE_DEBUG.)
    set(sorvil_build_mode_defines DEBUG=1 _DEBUG=1 JUCE_LOG_ASSERTIONS=1)
else()
    set(sorvil_build_mode_defines NDEBUG=1 _NDEBUG=1)
endif()

# What every target of ours that compiles the framework's modules needs: the core,
# and the skin generator, which compiles only the graphics modules.
set(sorvil_framework_defines
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_USE_CURL=0
    ${sorvil_build_mode_defines})

set(sorvil_config_defines
    # Debian's config would otherwise force the URI to the bare product name.
    JucePlugin_LV2URI="urn:tollmark:sorvil"
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_JACK=1 # the Standalone plays through JACK as well as ALSA (libjack is loaded at run time)
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # VST3 hosts deliver MIDI controllers only through parameters the plug-in assigns to
    # them: the framework's emulation assigns them and hands the changes to processBlock
    # as MIDI, where MIDI learn reads them (its entries are hidden: SorvilVst3ClientMends.cmake).
    JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=0 # hosts run the message loop; tests drive it as hosts do
    ${sorvil_framework_defines})

target_compile_definitions(Sorvil PUBLIC ${sorvil_config_defines})
target_link_libraries(Sorvil
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
        juce::juce_recommended_warning_flags
    PUBLIC
        juce::juce_recommended_config_flags)
set_target_properties(Sorvil PROPERTIES POSITION_INDEPENDENT_CODE ON)

# Everything that builds on the core (tests, host, tools, benchmarks) links this.
add_library(sorvil_core INTERFACE)
target_link_libraries(sorvil_core INTERFACE Sorvil)
target_include_directories(sorvil_core INTERFACE
    ${CMAKE_SOURCE_DIR}
    $<TARGET_PROPERTY:Sorvil,INCLUDE_DIRECTORIES>)

# The skin images: rendered at build time by our own generator, then copied
# where each format's resource lookup finds them.
include(${CMAKE_SOURCE_DIR}/cmake/SorvilSkin.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/SorvilLv2Sidechain.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/SorvilWrapperMends.cmake)
