# JUCE 7.0.5's plug-in wrappers, mended where hosts would see the plug-in
# allocate on the audio thread or overrun the heap. Each mend edits an exact
# piece of framework text in a copy under the build tree, which the format
# target then compiles instead. If a piece is not found exactly once,
# configuration stops: a newer JUCE needs a look (and most likely no mend).
set(sorvil_mended_root ${CMAKE_BINARY_DIR}/juce_mended)

# Copies a module file (path relative to the modules folder) into the mended
# tree, replacing the text in each variable named by OLD with the one named by
# the NEW that follows it. Variable names, because the texts hold semicolons.
function(sorvil_mend relative_path)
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

# VST3: the client copies each input bus's channel mapping (a std::vector) in
# every process call; and a host that sends more samples than it prepared for
# makes it write past its scratch buffer. The wrapper includes this header with
# angle brackets, so the mended copy only has to come first on the include path.
if(TARGET Sorvil_VST3)
    set(copy_per_block "            const auto mapping = map[busIndex];")
    set(reference "            const auto& mapping = map[busIndex];")
    set(scratch_clear "    void clear() { channelCounter = 0; }\n")
    set(scratch_grow "    void clear() { channelCounter = 0; }

    // A host that sends more samples than it prepared for gets room, not a heap overrun.
    void ensureSamples (int numSamples)
    {
        if (numSamples > buffer.getNumSamples())
            buffer.setSize (buffer.getNumChannels(), numSamples, false, false, true);
    }
")
    set(mapped_start "    {\n        scratchBuffer.clear();\n        channels.clear();\n")
    set(mapped_start_grown "    {\n        scratchBuffer.ensureSamples ((int) data.numSamples);\n        scratchBuffer.clear();\n        channels.clear();\n")
    sorvil_mend(juce_audio_processors/format_types/juce_VST3Common.h
        copy_per_block reference
        scratch_clear scratch_grow
        mapped_start mapped_start_grown)
    target_include_directories(Sorvil_VST3 BEFORE PRIVATE ${sorvil_mended_root})
endif()

# LV2: the client resizes its buffer to each block keeping the old content,
# which allocates whenever a block is longer than the one before. The inputs
# are copied in right after, so nothing needs keeping.
if(TARGET Sorvil_LV2)
    set(keep_content "        audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), true, false, true);")
    set(reuse_memory "        audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), false, false, true);")
    sorvil_mend(juce_audio_plugin_client/LV2/juce_LV2_Client.cpp keep_content reuse_memory)
    sorvil_mend(juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp) # includes the mended client beside it

    get_target_property(sorvil_lv2_client_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
    list(TRANSFORM sorvil_lv2_client_sources
         REPLACE "^${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp$"
                 "${sorvil_mended_root}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
    set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${sorvil_lv2_client_sources})
endif()
