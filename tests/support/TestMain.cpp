#include "Assertions.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

// Tests never touch the real home folder: HOME and the XDG folders point into a
// fresh temporary folder before the framework reads any of them.
static std::string makeTemporaryHome()
{
    char pattern[] = "/tmp/sorvil-test-home-XXXXXX";
    const char* dir = mkdtemp (pattern);
    return dir != nullptr ? std::string (dir) : std::string ("/tmp");
}

// Without a window manager the X server lacks the window-manager atoms, and the
// framework's window code then makes requests with atom 0, which end the process.
// Interning them on a connection that stays open for the whole run (so the server
// does not reset) makes windows work under a bare Xvfb. Main closes it at the end.
static Display* prepareBareXServer()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return nullptr;

    static const char* const atoms[] = {
        "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE", "WM_TAKE_FOCUS",
        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS",
        "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS"
    };

    auto* display = XOpenDisplay (nullptr);
    if (display != nullptr)
    {
        for (auto* name : atoms)
            XInternAtom (display, name, False);
        XSync (display, False);
    }
    return display;
}

int main (int argc, char** argv)
{
    sorvil::test::watchAssertions();
    auto* bareXServer = prepareBareXServer();

    const auto home = makeTemporaryHome();
    setenv ("HOME", home.c_str(), 1);
    for (auto* var : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_CACHE_HOME" })
        unsetenv (var);

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
    }
    juce::File (home).deleteRecursively();
    if (bareXServer != nullptr)
        XCloseDisplay (bareXServer);
    return sorvil::test::finishWatchingAssertions (result);
}
