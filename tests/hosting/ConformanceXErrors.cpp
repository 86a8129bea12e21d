// The host's and the plug-in's copies of JUCE each install an X error handler
// and put back the one they found when they shut down. With the plug-in's copy
// unloaded first, Xlib's default handler, which ends the process, came back.
// Installed before either (at start-up), this one is what they find: it counts
// and goes on. A bare Xvfb has no window manager's atoms, so JUCE's window code
// does get errors there.
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace
{
std::atomic<int> xErrors { 0 };

int countXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

void reportXErrors()
{
    if (xErrors.load() > 0)
        std::printf ("%d X errors ignored (expected without a window manager)\n", xErrors.load());
}

[[maybe_unused]] const bool installed = [] {
    XSetErrorHandler (countXError);
    std::atexit (reportXErrors);
    return true;
}();
} // namespace
