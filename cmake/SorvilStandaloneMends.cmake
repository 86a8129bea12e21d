# JUCE 7.0.5's Standalone, mended (included by SorvilWrapperMends.cmake).
#
# Its player gives the processor the main bus only, and its settings offer one
# input pair, so the Standalone could never duck. Our KeyedPlayer
# (standalone/KeyedPlayer.h) takes the player's place: the first two active
# inputs feed the main signal, the next two the key. The settings offer all four
# inputs; the device state they choose is the one the Standalone already saves.
if(NOT TARGET Sorvil_Standalone)
    return()
endif()

set(filter_include [=[
 #include "../utility/juce_CreatePluginFilter.h"
#endif
]=])
set(filter_include_and_player [=[
 #include <juce_audio_plugin_client/utility/juce_CreatePluginFilter.h>
#endif

#include "standalone/KeyedPlayer.h"
]=])

set(framework_player [=[
    AudioProcessorPlayer player;
]=])
set(keyed_player [=[
    sorvil::standalone::KeyedPlayer player;
]=])

set(main_inputs_opened [=[
        return (channelConfiguration.size() > 0 ? channelConfiguration[0].numIns
                                                : processor->getMainBusNumInputChannels());
]=])
set(main_and_key_inputs_opened [=[
        return (channelConfiguration.size() > 0 ? channelConfiguration[0].numIns
                                                : sorvil::standalone::KeyedPlayer::wantedInputChannels (*processor));
]=])

set(main_inputs_offered [=[
        if (auto* bus = processor->getBus (true, 0))
            maxNumInputs = jmax (0, bus->getDefaultLayout().size());
]=])
set(main_and_key_inputs_offered [=[
        maxNumInputs = sorvil::standalone::KeyedPlayer::wantedInputChannels (*processor);
]=])

sorvil_mend(Sorvil_Standalone juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h
    filter_include filter_include_and_player
    framework_player keyed_player
    main_inputs_opened main_and_key_inputs_opened
    main_inputs_offered main_and_key_inputs_offered)

# The app includes the mended window beside it; its other includes are made
# independent of where the copy lives.
set(relative_includes [=[
#include "../utility/juce_CheckSettingMacros.h"

#include "../utility/juce_IncludeSystemHeaders.h"
#include "../utility/juce_IncludeModuleHeaders.h"
#include "../utility/juce_WindowsHooks.h"
]=])
set(module_includes [=[
#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>

#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#include <juce_audio_plugin_client/utility/juce_WindowsHooks.h>
]=])
sorvil_mend(Sorvil_Standalone juce_audio_plugin_client/Standalone/juce_StandaloneFilterApp.cpp
    relative_includes module_includes)

sorvil_compile_mended_client(Standalone)
