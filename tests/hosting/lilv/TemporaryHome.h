#pragma once

#include <string>

namespace sorvil::lv2host
{
// The plug-in creates its preset folder under the documents folder: while this
// lives, HOME points into a fresh temporary folder and the XDG folders follow
// it. The folder goes with it.
class TemporaryHome
{
public:
    // The folder is /tmp/<prefix>-XXXXXX.
    explicit TemporaryHome (const std::string& prefix);
    ~TemporaryHome();

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    // False when no folder could be made; HOME is then left alone.
    bool isValid() const { return ! path.empty(); }

private:
    std::string path;
};
} // namespace sorvil::lv2host
