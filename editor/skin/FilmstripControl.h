#pragma once

#include "FilmstripFrame.h"

#include <functional>

namespace sorvil::skin
{
// What every filmstrip control adds to its framework control: the parameter it
// stands for, the popup callback and the strip it draws.
//
// A popup click never reaches the framework control, and neither do the drag,
// release and double click that belong to it: otherwise a right-drag would still
// move a slider (ending a gesture that never began) and a right-click with a
// little movement would toggle a switch.
template <typename ControlBase>
class FilmstripControl : public ControlBase
{
public:
    using ControlBase::ControlBase;

    juce::String paramId;
    std::function<void (const juce::String&)> onPopupMenu;
    const FilmstripImage* strip = nullptr;

    void setStrip (const FilmstripImage* newStrip)
    {
        strip = newStrip;
        this->repaint();
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        popupClickHeld = handOverPopupClick (e, paramId, onPopupMenu);

        if (! popupClickHeld)
            ControlBase::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! popupClickHeld)
            ControlBase::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! popupClickHeld)
            ControlBase::mouseUp (e);
    }

    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (! popupClickHeld)
            ControlBase::mouseDoubleClick (e);
    }

private:
    bool popupClickHeld = false; // the last mouse-down went to onPopupMenu
};
} // namespace sorvil::skin
