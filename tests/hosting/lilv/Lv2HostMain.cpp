#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// The plug-in creates its preset folder under the documents folder: HOME and
// the XDG folders point into a fresh temporary folder for the whole run.
int main (int argc, char** argv)
{
    char pattern[] = "/tmp/sorvil-lv2host-home-XXXXXX";
    const char* home = mkdtemp (pattern);
    if (home == nullptr)
        return 1;
    setenv ("HOME", home, 1);
    for (auto* var : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_CACHE_HOME" })
        unsetenv (var);

    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
