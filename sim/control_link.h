#pragma once
// The transport of kvu-sim's control channel: a TCP connection to a port on 127.0.0.1 (what a
// Windows program under Wine can offer a Linux child: no pipe reaches it) and the loop that
// reads requests and writes answers.

#include <functional>
#include <string>

#include "sim/simulated_device.h"

namespace kvu::sim {

// A connected socket, or -1 with `error` set.
int connectControlPort(unsigned port, std::string& error);

// Answers requests read from `in` through `answer` until "quit", the end of input, or until
// `stop` becomes readable (its write end closed, say).
void serveControl(int in, int stop, const std::function<void(const std::string&)>& answer,
                  SimulatedDevice& device);

}  // namespace kvu::sim
