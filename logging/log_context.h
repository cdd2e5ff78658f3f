// The device a thread works for, as a front end that drives many devices labels its log lines
// ("/dev/ttyACM0 KV0001"). Empty unless set; a thread that works for a device's link takes the
// label of the thread that started it.
#pragma once

#include <string>

namespace kvu {

void setLogContext(std::string label);
const std::string& logContext();

}  // namespace kvu
