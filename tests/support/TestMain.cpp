#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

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

int main (int argc, char** argv)
{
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
    return result;
}
