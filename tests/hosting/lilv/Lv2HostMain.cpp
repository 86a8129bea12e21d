#include "TemporaryHome.h"

#include <gtest/gtest.h>

// HOME and the XDG folders point into a fresh temporary folder for the whole run.
int main (int argc, char** argv)
{
    const sorvil::lv2host::TemporaryHome home ("sorvil-lv2host-home");
    if (! home.isValid())
        return 1;

    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
