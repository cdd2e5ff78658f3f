#pragma once
// The other way round from sim_options: faults and device values as kvu-sim options, so that a
// program that starts kvu-sim, or changes its faults while it runs, passes them on unchanged.
// Pure.

#include <string>
#include <string_view>
#include <vector>

#include "sim/device_state.h"
#include "sim/faults.h"

namespace kvu::sim {

// The fault options that give `faults` when parsed; none for a well-behaved device.
std::vector<std::string> faultArguments(const Faults& faults);

// --fw-version, --mcuid, --serial and one --init for every field not at its factory value.
std::vector<std::string> stateArguments(const DeviceState& state);

// Writes bytes in the escapes decodeEscapes reads: \r \n \t \0 \\ as such, a space, other
// control bytes and bytes above 0x7e as \xHH.
std::string encodeEscapes(std::string_view bytes);

// Words on one line of kvu-sim's control channel: each one escaped, one space before each, so
// that an empty word stays a word. splitControlWords reads what joinControlWords writes; false
// on a bad escape.
std::string joinControlWords(const std::vector<std::string>& words);
bool splitControlWords(std::string_view text, std::vector<std::string>& words);

}  // namespace kvu::sim
