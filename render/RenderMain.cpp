#include "Render.h"
#include "render/output/PendingOutput.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    sorvil::render::removePendingOutputOnSignals();
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    return sorvil::render::run (args, std::cout, std::cerr);
}
