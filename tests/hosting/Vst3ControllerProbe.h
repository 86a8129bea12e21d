#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace sorvil::hosting
{
// The built VST3's edit controller, reached through the module's factory the way
// a VST3 host reaches it, for what the framework's hosting does not pass on: the
// parameters' flags and the controller mapping. Message thread.
class Vst3ControllerProbe
{
public:
    struct Parameter
    {
        juce::uint32 id;
        juce::String title;
        int flags; // Steinberg::Vst::ParameterInfo::ParameterFlags
    };

    explicit Vst3ControllerProbe (const juce::File& bundle);
    ~Vst3ControllerProbe();

    // Empty once the controller is connected to its component, else what failed.
    juce::String error() const;

    std::vector<Parameter> parameters() const;
    // The parameter a host is to send this controller of this channel (0 to 15)
    // of this event bus to: IMidiMapping's answer, none when the plug-in assigns none.
    std::optional<juce::uint32> assignedParameter (int channel, int controller, int bus = 0) const;
    // Sets a parameter's normalised value as a host does, then reads back what the
    // controller now gives for it.
    double setAndReadBack (juce::uint32 id, double normalisedValue);

private:
    struct Module;
    std::unique_ptr<Module> module;
};
} // namespace sorvil::hosting
