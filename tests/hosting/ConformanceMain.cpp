// The conformance suite's host: loads the built LV2 and VST3 binaries through
// JUCE's plug-in hosting. Never touches the real home folder.
#include "ConformanceHost.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

static std::string makeTemporaryHome()
{
    char pattern[] = "/tmp/sorvil-conformance-home-XXXXXX";
    const char* dir = mkdtemp (pattern);
    return dir != nullptr ? std::string (dir) : std::string ("/tmp");
}

// The host's and the plug-in's copies of JUCE each install an X error handler
// and put back the one they found when they shut down; with the plug-in
// unloaded first, Xlib's default handler, which ends the process, came back.
// Installed before either, this one is what they find: it counts and goes on.
// (A bare Xvfb has no window manager's atoms, so JUCE's window code does get errors.)
static std::atomic<int> xErrors { 0 };

static int countXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

int main (int argc, char** argv)
{
    XSetErrorHandler (countXError);
    const auto home = makeTemporaryHome();
    setenv ("HOME", home.c_str(), 1);
    for (auto* var : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_CACHE_HOME" })
        unsetenv (var);

    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
        sorvil::conformance::releaseFormats();
    }
    juce::File (home).deleteRecursively();
    if (xErrors.load() > 0)
        std::printf ("%d X errors ignored (expected without a window manager)\n", xErrors.load());
    return result;
}
