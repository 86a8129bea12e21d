/*
 * Acts as a user at the X display: the constructor opens a private connection and keeps it only if
 * the server offers the XTest extension, through which pointer motion, button and key events are
 * faked. Window queries walk the X window tree with XQueryTree, recursing into each child and
 * freeing every child list they get. Fake input and resizes end with XSync, so the server has
 * handled them before the caller pumps messages. The other methods use the connection as given, so
 * callers check available() first.
 */
#include "ConformanceUserInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>

namespace sorvil::conformance
{
UserInput::UserInput()
{
    display = XOpenDisplay (nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    // Without XTest the connection is closed and left null, which is what available() reports.
    if (display != nullptr && ! XTestQueryExtension (display, &event, &error, &major, &minor))
    {
        XCloseDisplay (display);
        display = nullptr;
    }
}

UserInput::~UserInput()
{
    if (display != nullptr)
        XCloseDisplay (display);
}

void UserInput::growToHoldChildren (unsigned long window)
{
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;

    XWindowAttributes own {};
    XGetWindowAttributes (display, window, &own);
    // Starting from the window's own size means it only ever grows: a 1 x 1 window holding a 400 x
    // 300 child at (0, 0) becomes 400 x 300.
    int width = own.width, height = own.height;
    for (unsigned int i = 0; i < count; ++i)
    {
        // Children are grown first, so the sizes read next already include their own growth.
        growToHoldChildren (children[i]);
        XWindowAttributes child {};
        XGetWindowAttributes (display, children[i], &child);
        width = std::max (width, child.x + child.width);
        height = std::max (height, child.y + child.height);
    }
    if (children != nullptr)
        XFree (children);

    if (width > own.width || height > own.height)
        XResizeWindow (display, window, (unsigned int) width, (unsigned int) height);
    XSync (display, False);
}

bool UserInput::showsWithAllInside (unsigned long window) const
{
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return false;

    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return false;
    bool shown = true;
    // IsViewable already requires every ancestor to be mapped; the walk stops at the first child
    // that is not.
    for (unsigned int i = 0; i < count && shown; ++i)
        shown = showsWithAllInside (children[i]);
    if (children != nullptr)
        XFree (children);
    return shown;
}

void UserInput::rightClick (juce::Point<int> screen)
{
    constexpr unsigned int rightButton = 3;
    // Screen -1 moves the pointer on the current screen.
    XTestFakeMotionEvent (display, -1, screen.x, screen.y, CurrentTime);
    XTestFakeButtonEvent (display, rightButton, True, CurrentTime);
    XTestFakeButtonEvent (display, rightButton, False, CurrentTime);
    XSync (display, False);
}

void UserInput::typeKey (unsigned long keysym)
{
    const auto keycode = XKeysymToKeycode (display, (KeySym) keysym);
    XTestFakeKeyEvent (display, keycode, True, CurrentTime);
    XTestFakeKeyEvent (display, keycode, False, CurrentTime);
    XSync (display, False);
}

std::vector<unsigned long> UserInput::shownTopLevelWindows() const
{
    std::vector<unsigned long> shown;
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return shown;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            shown.push_back (children[i]);
    }
    XFree (children);
    return shown;
}
} // namespace sorvil::conformance
