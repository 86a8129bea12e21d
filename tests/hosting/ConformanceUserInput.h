#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

struct _XDisplay; // Xlib's Display

namespace sorvil::conformance
{
// A user at the X display: the X server's test extension moves the pointer,
// clicks and types, so a plug-in's window gets real input events however the
// host embeds it. Message thread; pump messages between steps, as a host's
// event loop would run.
class UserInput
{
public:
    UserInput();  // its own connection to $DISPLAY
    ~UserInput();

    // False without a display that offers the test extension.
    bool available() const { return display != nullptr; }

    // Grows every window inside this one (an X window ID) to hold its children, as
    // a host sizes the window it embeds a plug-in's window in. The framework's LV2
    // host (7.0.5) leaves that window at 1 x 1 pixel, where no click reaches the
    // plug-in's window.
    void growToHoldChildren (unsigned long window);

    // True once the X server shows this window and every window inside it: the
    // host's window is mapped, and so is the plug-in's, which its host maps
    // some time after the window is put on the desktop.
    bool showsWithAllInside (unsigned long window) const;

    void rightClick (juce::Point<int> screen);
    // Presses and releases a key, by its X keysym (XK_Down, XK_Return...), in the
    // window that has the keyboard.
    void typeKey (unsigned long keysym);

    // The top-level windows on the screen that are shown, such as an open menu.
    std::vector<unsigned long> shownTopLevelWindows() const;

    UserInput (const UserInput&) = delete;
    UserInput& operator= (const UserInput&) = delete;

private:
    ::_XDisplay* display = nullptr;
};
} // namespace sorvil::conformance
