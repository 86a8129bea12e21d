#include "processor/PluginProcessor.h"

// PLACEHOLDER: the offline render comes with the processor work.
int main() { return 0; }
