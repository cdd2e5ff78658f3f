#pragma once
// The form of a USB port path as the simulated device's listing takes it. Pure.

#include <string_view>

namespace kvu::sim {

// True for "<bus>-<port>.<port>[.<port>...]" with decimal numbers: a device below a hub.
bool validUsbPath(std::string_view path);

}  // namespace kvu::sim
