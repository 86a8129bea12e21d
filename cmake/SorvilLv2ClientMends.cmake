# JUCE 7.0.5's LV2 client, mended (included by SorvilWrapperMends.cmake).
if(NOT TARGET Sorvil_LV2)
    return()
endif()

# The client resizes its buffer to each block keeping the old content, which
# allocates whenever a block is longer than the one before. The inputs are
# copied in right after, so nothing needs keeping.
set(keep_content "        audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), true, false, true);")
set(reuse_memory "        audio.setSize (audio.getNumChannels(), static_cast<int> (numSteps), false, false, true);")

# Hosts only learn a value from a patch:Set, which the client sends for changed
# parameters alone: every control read 0 until moved. The client answers
# patch:Get, and publishes every value after instantiation and after each
# state restore.
set(storage_options [=[
    struct Options
    {
        bool parameterValue, gestureBegin, gestureEnd;
    };
]=])
set(storage_publish [=[
    // The parameter's value goes to the host at the end of the next block, as a
    // changed one would. Any thread.
    void publish (LV2_URID urid) noexcept
    {
        const auto it = uridToIndexMap.find (urid);

        if (it != uridToIndexMap.end())
            publishIndex (it->second);
    }

    void publishAll() noexcept
    {
        for (size_t index = 0; index < indexToUridMap.size(); ++index)
            publishIndex (index);
    }

    void publishIndex (size_t index) noexcept
    {
        if (auto* param = legacyParameters.getParamForIndex ((int) index))
            stateCache.setValueAndBits (index, param->getValue(), newClientValue);
    }

    struct Options
    {
        bool parameterValue, gestureBegin, gestureEnd;
    };
]=])

set(instance_prepared [=[
        prepare (sampleRate, (int) maxBlockSize);
    }
]=])
set(instance_prepared_published [=[
        prepare (sampleRate, (int) maxBlockSize);
        parameters.publishAll();
    }
]=])

set(read_patch_set [=[
            patchSetHelper.processPatchSet (event, Callback { *this });
]=])
set(read_patch_set_and_get [=[
            patchSetHelper.processPatchSet (event, Callback { *this });
            answerPatchGet (event);
]=])

# The preset that hosts list for the plug-in's one program ("Default") carries
# only the program's number, and the plug-in ignores program changes. The one
# program is what a fresh instance holds, so restoring that preset puts every
# parameter back to its default. The MIDI mappings are no parameters and stay,
# as they do when the plug-in's own presets load.
set(program_restored [=[
            processor->setCurrentProgram (programIndex);
]=])
set(program_restored_as_defaults [=[
            if (isPositiveAndBelow (programIndex, processor->getNumPrograms()))
                for (auto* param : processor->getParameters())
                    param->setValueNotifyingHost (param->getDefaultValue());

            parameters.publishAll();
]=])
set(state_restored [=[
        processor->setStateInformation (block.getData(), (int) block.getSize());
]=])
set(state_restored_published [=[
        processor->setStateInformation (block.getData(), (int) block.getSize());
        parameters.publishAll();
]=])

set(patch_urids [=[
    X (LV2_PATCH__Set)
    X (LV2_STATE__StateChanged)
]=])
set(patch_urids_with_get [=[
    X (LV2_PATCH__Get)
    X (LV2_PATCH__Set)
    X (LV2_STATE__StateChanged)
]=])

# With a bypass parameter the client set it from the host's lv2:enabled port in
# every block, notifying every listener each time; and a host that leaves the
# port unconnected reads as "enabled", so the plug-in's own bypass could never
# switch on there. Now a change of a connected port switches the bypass
# parameter (which crossfades); otherwise the parameter is left to its own.
set(enabled_query [=[
    bool isEnabled() const noexcept
]=])
set(enabled_port_and_query [=[
    // The host's lv2:enabled port, or null while the host leaves it unconnected.
    const float* getEnabledPort() const noexcept { return enabled; }

    bool isEnabled() const noexcept
]=])

set(bypass_every_block [=[
                    param->setValueNotifyingHost (isEnabled ? 0.0f : 1.0f);
]=])
set(bypass_on_port_change [=[
                    followEnabledPort (*param);
]=])

set(instance_deactivate [=[
    void deactivate() {}
]=])
set(instance_patch_get_and_port [=[
    // patch:Get for one parameter, or without a property for all of them: the
    // answer goes out as patch:Set at the end of this block.
    void answerPatchGet (const LV2_Atom_Event* event) noexcept
    {
        if (event->body.type != patchSetHelper.mLV2_ATOM__Object)
            return;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

        if (object->body.otype != mLV2_PATCH__Get)
            return;

        const LV2_Atom* subject  = nullptr;
        const LV2_Atom* property = nullptr;

        LV2_Atom_Object_Query query[] { { patchSetHelper.mLV2_PATCH__subject,  &subject },
                                        { patchSetHelper.mLV2_PATCH__property, &property },
                                        LV2_ATOM_OBJECT_QUERY_END };

        lv2_atom_object_query (object, query);

        if (! patchSetHelper.isPlugin (subject))
            return;

        if (property == nullptr)
            parameters.publishAll();
        else if (property->type == patchSetHelper.mLV2_ATOM__URID)
            parameters.publish (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
    }

    // A connected lv2:enabled port switches the bypass when it changes. Starting
    // from "enabled", its default, leaves a restored bypass as it was.
    void followEnabledPort (AudioProcessorParameter& bypass) noexcept
    {
        const auto* port = ports.getEnabledPort();

        if (port == nullptr)
            return;

        const auto enabled = *port > 0.5f;

        if (enabled == lastEnabled)
            return;

        lastEnabled = enabled;
        const auto bypassed = enabled ? 0.0f : 1.0f;

        if (bypass.getValue() != bypassed)
            bypass.setValueNotifyingHost (bypassed);
    }

    void deactivate() {}
]=])

set(instance_state_flag [=[
    std::atomic<bool> shouldSendStateChange { false };
]=])
set(instance_state_flag_and_port [=[
    std::atomic<bool> shouldSendStateChange { false };
    bool lastEnabled = true; // audio thread
]=])

# The client wrote every MIDI event the block brought back out on the control
# output port, whose description offers only patch messages: a plug-in that
# produces no MIDI echoed every controller to the host. What processBlock leaves
# in the buffer is the input it was given.
set(midi_out "        for (const auto meta : midi)\n")
set(midi_out_only_when_produced "       #if ! JucePlugin_ProducesMidiOutput
        midi.clear();
       #endif
        for (const auto meta : midi)
")

sorvil_mend(Sorvil_LV2 juce_audio_plugin_client/LV2/juce_LV2_Client.cpp
    keep_content reuse_memory
    storage_options storage_publish
    instance_prepared instance_prepared_published
    read_patch_set read_patch_set_and_get
    program_restored program_restored_as_defaults
    state_restored state_restored_published
    patch_urids patch_urids_with_get
    enabled_query enabled_port_and_query
    bypass_every_block bypass_on_port_change
    instance_deactivate instance_patch_get_and_port
    instance_state_flag instance_state_flag_and_port
    midi_out midi_out_only_when_produced)
sorvil_compile_mended_client(LV2)
