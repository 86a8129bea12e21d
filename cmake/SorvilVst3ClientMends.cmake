# JUCE 7.0.5's VST3 client, mended (included by SorvilWrapperMends.cmake): in
# juce_VST3Common.h its bus mapping and scratch buffer; in juce_VST3_Wrapper.cpp
# its controller entries and mapping, the values of switches, and the room for
# controllers in the MIDI buffer that preparePlugin reserves.
if(NOT TARGET Sorvil_VST3)
    return()
endif()

# The client copies each input bus's channel mapping (a std::vector) in every
# process call; and a host that sends more samples than it prepared for makes it
# write past its scratch buffer. The wrapper includes this header with angle
# brackets, so the mended copy only has to come first on the include path.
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
sorvil_mend(Sorvil_VST3 juce_audio_processors/format_types/juce_VST3Common.h
    copy_per_block reference
    scratch_clear scratch_grow
    mapped_start mapped_start_grown)
target_include_directories(Sorvil_VST3 BEFORE PRIVATE ${sorvil_mended_root})

# A VST3 host delivers a MIDI controller only as a change of the parameter the
# plug-in assigns to it. The client's controller emulation assigns one entry to
# every controller, channel pressure and pitch bend of the 16 channels (2080 in
# all) and turns their changes back into MIDI for processBlock. It lists them
# with no flags, as if users were to see them beside the plug-in's own
# parameters; they are marked hidden, the format's mark for entries that are not
# for users, which hosts that honour it leave out of their lists. The mapping
# still leads to them.
set(controller_entry_flags [=[
                                         static_cast<Vst::ParamID> (p) + parameterToMidiControllerOffset, nullptr, 0, 0,
                                         0, Vst::kRootUnitId));
]=])
set(controller_entry_hidden [=[
                                         static_cast<Vst::ParamID> (p) + parameterToMidiControllerOffset, nullptr, 0, 0,
                                         Vst::ParameterInfo::kIsHidden, Vst::kRootUnitId));
]=])

# The mapping's answer read its table with whatever bus, channel and controller
# a host asked about: a controller number past the last (the SDK's validator
# asks for one) or a channel past 16 read past the table and came back as an
# assignment. Only the one event bus's channels and controllers have one.
set(mapping_lookup "        resultID = midiControllerToParameter[channel][midiControllerNumber];\n")
set(mapping_lookup_in_range "        if (busIndex != 0 || ! isPositiveAndBelow (channel, (Steinberg::int16) numMIDIChannels)
            || ! isPositiveAndBelow (midiControllerNumber, (Vst::CtrlNumber) Vst::kCountCtrlNumber))
            return kResultFalse;

        resultID = midiControllerToParameter[channel][midiControllerNumber];
")

# A host's value for a switch (0.58, say) is kept as the host sent it and read
# back so, while the plug-in holds exactly off or on and saves that: what the
# host reads, what is saved and what a restore brings back would differ. The
# entry takes the value the switch holds, off below half as the framework reads it.
set(host_value_kept "            v = jlimit (0.0, 1.0, v);\n")
set(host_value_as_held "            v = jlimit (0.0, 1.0, v);

            if (param.isBoolean())
                v = v >= 0.5 ? 1.0 : 0.0;
")

# Each controller point a host sends becomes an event in the client's MIDI
# buffer, which preparePlugin reserved at 2048 bytes (a few hundred events): a
# host that chases every controller as playback starts sends 2080 in one block,
# and the buffer grew on the audio thread. It is reserved for such a burst.
set(midi_buffer_reserved "        midiBuffer.ensureSize (2048);\n")
set(midi_buffer_reserved_for_burst [=[
        // Every controller, channel pressure and pitch bend of the 16 channels
        // in one block (2080 events of up to 9 bytes), with room to spare: the
        // buffer must never grow on the audio thread.
        constexpr size_t midiBufferBytes = 32 * 1024;
        midiBuffer.ensureSize (midiBufferBytes);
]=])

# The mended copy lives elsewhere: its includes beside the original are made
# independent of where it is.
set(vst3_relative_includes [=[
#include "../utility/juce_CheckSettingMacros.h"
#include "../utility/juce_IncludeSystemHeaders.h"
#include "../utility/juce_IncludeModuleHeaders.h"
#include "../utility/juce_WindowsHooks.h"
#include "../utility/juce_LinuxMessageThread.h"
]=])
set(vst3_module_includes [=[
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_plugin_client/utility/juce_WindowsHooks.h>
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>
]=])

sorvil_mend(Sorvil_VST3 juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp
    controller_entry_flags controller_entry_hidden
    mapping_lookup mapping_lookup_in_range
    host_value_kept host_value_as_held
    midi_buffer_reserved midi_buffer_reserved_for_burst
    vst3_relative_includes vst3_module_includes)
sorvil_compile_mended_client(VST3)
