#include "FilmstripFrame.h"

namespace sorvil::skin
{
void drawFrame (juce::Graphics& g, const FilmstripImage* strip, int frame, juce::Rectangle<int> destination)
{
    if (strip == nullptr || destination.isEmpty())
        return;

    const auto source = strip->getFrame (frame);

    if (source.isEmpty())
        return;

    const auto& area = source.source;
    g.drawImage (*source.image, destination.getX(), destination.getY(), destination.getWidth(),
                 destination.getHeight(), area.getX(), area.getY(), area.getWidth(), area.getHeight());
}

bool handOverPopupClick (const juce::MouseEvent& e, const juce::String& paramId,
                         const std::function<void (const juce::String&)>& onPopupMenu)
{
    // On Linux and Windows the framework counts only the right button as a popup
    // click, so ctrl is checked explicitly.
    if (! (e.mods.isPopupMenu() || e.mods.isCtrlDown()) || onPopupMenu == nullptr)
        return false;

    onPopupMenu (paramId);
    return true;
}
} // namespace sorvil::skin
