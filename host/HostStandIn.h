#pragma once

// PLACEHOLDER: the host stand-in comes with the processor work.
