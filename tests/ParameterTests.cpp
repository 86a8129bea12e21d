#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

TEST (Parameters, TwentyInCreationOrder)
{
    SorvilAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), sorvil::ids::numParameters);
    for (int i = 0; i < params.size(); ++i)
        EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID(), sorvil::ids::all[i]);
}
