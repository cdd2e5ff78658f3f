#pragma once
// kvu-sim's control channel: one line in, one answer line out, so that a test in another
// process (a Windows program under Wine, say) unplugs the device, changes its faults and reads
// what it received, as a test in the same process does through SimulatedDevice.
//
// Requests, words separated by one space and written as joinControlWords writes them:
//   path               ok PATH            the current line; an empty word while unplugged
//   unplug             ok
//   replug             ok PATH
//   set-faults ARGS    ok                 the faults, as kvu-sim fault options, replace all
//   faults             ok ARGS
//   state              ok ARGS            working values, as --fw-version .. --init options
//   committed          ok ARGS            what the last "fw" saved, the same way
//   received           ok LINE...         every command line received, "\r" included
//   clear-received     ok
//   count              ok N               commands since start, as fault counts number them
//   quit               ok                 and the program ends
// A request that fails is answered "error TEXT".

#include <string>
#include <string_view>

#include "sim/simulated_device.h"

namespace kvu::sim {

// The answer to one request line (its newline left off). Sets `quit` on "quit".
std::string answerControl(std::string_view request, SimulatedDevice& device, bool& quit);

}  // namespace kvu::sim
