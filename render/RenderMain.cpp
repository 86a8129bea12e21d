#include "Render.h"
#include "render/output/PendingOutput.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    sorvil::render::removePendingOutputOnSignals();
    // The bytes as given: a name need not be UTF-8, and the system takes it back as it is.
    const sorvil::render::Arguments args (argv + 1, argv + argc);
    return sorvil::render::run (args, std::cout, std::cerr);
}
