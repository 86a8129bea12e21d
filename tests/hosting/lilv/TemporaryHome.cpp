/*
 * Makes a fresh folder /tmp/<prefix>-XXXXXX with mkdtemp, points HOME at it while the object
 * lives, and deletes the folder and its contents on destruction.
 */
#include "TemporaryHome.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace sorvil::lv2host
{
TemporaryHome::TemporaryHome (const std::string& prefix)
{
    const std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp rewrites the Xs in place, so it needs a writable, null-terminated copy of the
    // pattern.
    std::vector<char> name (pattern.begin(), pattern.end());
    name.push_back ('\0');
    if (mkdtemp (name.data()) == nullptr)
        return;
    path = name.data();
    setenv ("HOME", path.c_str(), 1);
    for (auto* var : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_CACHE_HOME" })
        unsetenv (var);
}

TemporaryHome::~TemporaryHome()
{
    if (! isValid())
        return;
    std::error_code ignored;
    std::filesystem::remove_all (path, ignored);
}
} // namespace sorvil::lv2host
