#include "sim/device_control.h"

#include <algorithm>
#include <vector>

#include "sim/sim_arguments.h"
#include "sim/sim_options.h"

namespace kvu::sim {
namespace {

std::string ok(const std::vector<std::string>& words = {}) {
    return "ok" + joinControlWords(words);
}

std::string failed(const std::string& text) {
    return "error " + text;
}

// Only fault options: the line, the values and the files are fixed at start.
bool parseFaults(const std::vector<std::string>& args, Faults& faults, std::string& error) {
    SimOptions options;
    const ParseResult parsed = parseSimOptions(args, options);
    if (!parsed.ok) {
        error = parsed.error;
        return false;
    }
    const DeviceConfig& c = options.config;
    if (options.help || !options.transcript.empty() || c.initial != DeviceState{} ||
        !c.linkPath.empty() || !c.stateFile.empty() || !c.usb.root.empty()) {
        error = "set-faults takes fault options only";
        return false;
    }
    faults = c.faults;
    return true;
}

// Only value options (identity and --init): the values another host would leave behind.
bool parseState(const std::vector<std::string>& args, DeviceState& state, std::string& error) {
    SimOptions options;
    const ParseResult parsed = parseSimOptions(args, options);
    if (!parsed.ok) {
        error = parsed.error;
        return false;
    }
    const DeviceConfig& c = options.config;
    if (options.help || !options.transcript.empty() || c.faults != Faults{} ||
        !c.linkPath.empty() || !c.stateFile.empty() || !c.usb.root.empty()) {
        error = "set-state takes value options only";
        return false;
    }
    state = c.initial;
    return true;
}

}  // namespace

std::string answerControl(std::string_view request, SimulatedDevice& device, bool& quit) {
    const std::size_t space = std::min(request.find(' '), request.size());
    const std::string_view name = request.substr(0, space);
    std::vector<std::string> args;
    if (!splitControlWords(request.substr(space), args)) {
        return failed("bad escape in " + std::string(request));
    }
    if (name == "set-faults") {
        Faults faults;
        std::string error;
        if (!parseFaults(args, faults, error) || !device.setFaults(faults, error)) {
            return failed(error);
        }
        return ok();
    }
    if (name == "set-state") {
        DeviceState state;
        std::string error;
        if (!parseState(args, state, error)) {
            return failed(error);
        }
        device.setState(state);
        return ok();
    }
    if (!args.empty()) {
        return failed(std::string(name) + " takes no words");
    }
    if (name == "path") {
        return ok({device.slavePath()});
    }
    if (name == "unplug") {
        device.hangUp();
        return ok();
    }
    if (name == "replug") {
        std::string error;
        if (!device.replug(error)) {
            return failed(error);
        }
        return ok({device.slavePath()});
    }
    if (name == "faults") {
        return ok(faultArguments(device.faults()));
    }
    if (name == "state") {
        return ok(stateArguments(device.state()));
    }
    if (name == "committed") {
        return ok(stateArguments(device.committedState()));
    }
    if (name == "received") {
        return ok(device.received());
    }
    if (name == "clear-received") {
        device.clearReceived();
        return ok();
    }
    if (name == "count") {
        return ok({std::to_string(device.commandCount())});
    }
    if (name == "quit") {
        quit = true;
        return ok();
    }
    return failed("unknown request " + std::string(name));
}

}  // namespace kvu::sim
