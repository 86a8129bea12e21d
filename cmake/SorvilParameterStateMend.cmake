# JUCE 7.0.5's parameter state (AudioProcessorValueTreeState), mended the way
# the wrappers are (included by SorvilWrapperMends.cmake); the core library
# compiles it.
if(NOT TARGET Sorvil)
    return()
endif()

# Its constructor starts the timer that walks the parameter table on the message
# thread, then fills that table. A host may construct the plug-in on a thread of
# its own while the message thread runs (the LV2 client on Linux always does: its
# message thread is its own), so a tick could walk the table while it was being
# filled. Now the timer starts once the table and the tree are complete; the
# listener is added before the tree is set, as before.
set(starts_timer_first [=[
    : AudioProcessorValueTreeState (processorToConnectTo, undoManagerToUse)
{
]=])
set(listens_first [=[
    : processor (processorToConnectTo), undoManager (undoManagerToUse)
{
    state.addListener (this);
]=])

set(tree_complete [=[
    state = ValueTree (valueTreeType);
}
]=])
set(tree_complete_then_timer [=[
    state = ValueTree (valueTreeType);
    startTimerHz (10);
}
]=])

sorvil_mend(Sorvil juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.cpp
    starts_timer_first listens_first
    tree_complete tree_complete_then_timer)

# The module's unit, copied unchanged beside the mended source: its relative
# include of that source finds the copy first, and its other relative includes
# fall back to the module's own folder.
sorvil_mend(Sorvil juce_audio_processors/juce_audio_processors.cpp)
set_source_files_properties(${sorvil_mended_root}/juce_audio_processors/juce_audio_processors.cpp PROPERTIES
    COMPILE_OPTIONS "-iquote;${JUCE_MODULES_DIR}/juce_audio_processors")
sorvil_compile_mended(juce_audio_processors juce_audio_processors/juce_audio_processors.cpp ONLY_FOR Sorvil)
