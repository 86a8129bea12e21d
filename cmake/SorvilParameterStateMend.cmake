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
#
# The constructor that takes the layout delegates to the one that starts the
# timer; mended, it initialises the members itself and starts the timer last.
# What it writes is taken from that other constructor, which is matched whole
# (and left as it is), so any change there stops the configuration.
set(own_signature "AudioProcessorValueTreeState::AudioProcessorValueTreeState (AudioProcessor& p, UndoManager* um)\n")
set(own_initialisers "    : processor (p), undoManager (um)\n")
set(own_timer_start "    startTimerHz (10);\n")
set(own_listener "    state.addListener (this);\n")
set(own_constructor "${own_signature}${own_initialisers}{\n${own_timer_start}${own_listener}}\n")

set(delegates [=[
    : AudioProcessorValueTreeState (processorToConnectTo, undoManagerToUse)
{
]=])
# The delegating constructor passes its arguments on as the other's `p` and `um`.
string(REPLACE "(p)" "(processorToConnectTo)" initialisers_here "${own_initialisers}")
string(REPLACE "(um)" "(undoManagerToUse)" initialisers_here "${initialisers_here}")
set(initialises_itself "${initialisers_here}{\n${own_listener}")

set(tree_complete [=[
    state = ValueTree (valueTreeType);
}
]=])
set(tree_complete_then_timer "    state = ValueTree (valueTreeType);\n${own_timer_start}}\n")

sorvil_mend(Sorvil juce_audio_processors/utilities/juce_AudioProcessorValueTreeState.cpp
    own_constructor own_constructor
    delegates initialises_itself
    tree_complete tree_complete_then_timer)

sorvil_compile_mended_module(juce_audio_processors)
