// The look of the editor's popup menus.
#include "PluginEditor.h"

// Colours for the popup menus drawn with this look: white background, black item and header text,
// and a translucent light blue behind the highlighted item.
SorvilAudioProcessorEditor::MenuLAF::MenuLAF()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFFFFFFFF));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xFF000000));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colour (0xFF000000));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x4CADD8E6));
    setColour (juce::PopupMenu::highlightedTextColourId, juce::Colour (0xFF000000));
}
