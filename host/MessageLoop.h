#pragma once

// Message thread only: runs the framework's event loop for about this long, the
// way a Linux host's run loop drives a plug-in. The shipped code has no modal
// loops, so tests and tools run the loop through this.
namespace sorvil::host
{
void runMessageLoopFor (int milliseconds);
} // namespace sorvil::host
