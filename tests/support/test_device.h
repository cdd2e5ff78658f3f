// The simulated device the device and window suites run against: in the test process on POSIX
// systems (a pseudo-terminal of its own), a kvu-sim child on a COM name under Wine.
#pragma once

#ifdef _WIN32
#include "tests/support/sim_process_device.h"
#else
#include "sim/simulated_device.h"
#endif

namespace kvu::test {

#ifdef _WIN32
using TestDevice = SimProcessDevice;
#else
using TestDevice = sim::SimulatedDevice;
#endif

}  // namespace kvu::test
