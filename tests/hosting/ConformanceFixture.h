#pragma once

#include "ConformanceAudio.h"
#include "ConformanceHost.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace sorvil::conformance
{
// Every conformance test runs once per format, against the built binary.
class PluginTest : public ::testing::TestWithParam<Format>
{
protected:
    Format format() const { return GetParam(); }

    // A fresh instance, prepared the way hosts do before processing.
    std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
    {
        juce::String error;
        auto instance = createInstance (format(), sampleRate, blockSize, error);
        EXPECT_NE (instance, nullptr) << formatName (format()) << ": " << error;
        if (instance != nullptr)
            instance->prepareToPlay (sampleRate, blockSize);
        return instance;
    }

    // The plug-in's own parameter as the host sees it. A missing one ends the
    // test with an exception, which the test framework reports as a failure.
    juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, const char* id)
    {
        if (auto* p = findParameter (instance, format(), id))
            return *p;
        throw std::runtime_error (std::string ("the ") + formatName (format()) + " host sees no parameter " + id);
    }

    // Sets a parameter from a plain text ("250", "FET", "On"), the way a user types it into a host.
    void setFromText (juce::AudioPluginInstance& instance, const char* id, const char* text)
    {
        auto& p = parameter (instance, id);
        p.setValueNotifyingHost (p.getValueForText (text));
    }
};

inline std::string formatTestName (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param);
}

#define SORVIL_FOR_EACH_FORMAT(suite)                                                                        \
    INSTANTIATE_TEST_SUITE_P (Formats, suite, ::testing::Values (Format::lv2, Format::vst3), formatTestName)
} // namespace sorvil::conformance
