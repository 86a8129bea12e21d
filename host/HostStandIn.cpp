#include "HostStandIn.h"
