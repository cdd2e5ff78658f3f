#pragma once
// How a simulated device starts: identity and values, faults, where its line is named and its
// values kept, and the callbacks that watch it.

#include <functional>
#include <string>

#include "sim/device_state.h"
#include "sim/faults.h"
#include "sim/usb_sysfs.h"

namespace kvu::sim {

struct DeviceConfig {
    DeviceState initial;  // identity and the values held when no state file exists yet
    Faults faults;
    std::string linkPath;   // symlink kept pointing at the current line; empty: none
    std::string stateFile;  // committed values are kept here; empty: nothing survives a stop
    // Listed as a USB device while plugged, its tty named after the symlink (needs linkPath).
    UsbSysfsConfig usb;
    // Called on the service thread after every replug (new path) and hang-up (empty path).
    std::function<void(const std::string& path)> onLineChange;
    // Called on the service thread with every command line as received ("\r" included), before
    // it is answered. Must not call back into the device.
    std::function<void(const std::string& line)> onCommand;
};

}  // namespace kvu::sim
