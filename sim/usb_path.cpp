/*
 * Checks the written form of a USB port path: decimal bus digits, a dash, then at least two
 * dot-separated decimal port numbers.
 */
#include "sim/usb_path.h"

namespace kvu::sim {
namespace {

bool isDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

bool validUsbPath(std::string_view path) {
    const std::size_t dash = path.find('-');
    if (dash == std::string_view::npos || !isDigits(path.substr(0, dash))) {
        return false;
    }
    std::size_t levels = 0;
    std::string_view ports = path.substr(dash + 1);
    while (true) {
        const std::size_t dot = ports.find('.');
        if (!isDigits(ports.substr(0, dot))) {
            return false;
        }
        ++levels;
        if (dot == std::string_view::npos) {
            break;
        }
        ports.remove_prefix(dot + 1);
    }
    // For example, "1-1.2" counts two levels and passes, "1-1" counts one and fails, and "1-1..2"
    // fails on its empty middle part.
    return levels >= 2;
}

}  // namespace kvu::sim
