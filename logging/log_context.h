// The device a thread works for, as a front end that drives many devices labels its log lines
// ("/dev/ttyACM0 KV0001"). Empty unless set. A thread that works for a device's link shares the
// label of the thread that started it, so it sees the label change (the serial number learnt).
#pragma once

#include <memory>
#include <string>

namespace kvu {

struct LogLabel;
using SharedLogLabel = std::shared_ptr<LogLabel>;

// Sets the calling thread's label, and with it that of every thread sharing it.
void setLogContext(std::string label);
std::string logContext();

// The calling thread's label for another thread to share (null when it has none), and the
// share of it, called on that other thread.
SharedLogLabel sharedLogContext();
void shareLogContext(SharedLogLabel label);

}  // namespace kvu
