/*
 * Parses one control request line, carries it out on a SimulatedDevice and produces a single
 * answer line. The first word picks the request, and the rest is split by splitControlWords.
 * Answers are built with joinControlWords, so words holding spaces or control bytes survive the
 * line. set-faults and set-state reuse the command-line option parser and accept only options of
 * their own kind.
 */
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

enum class OptionKind { Faults, Values };

// Options of one kind only: the line and the files are fixed at start, and a request changes
// either the faults or the values.
bool parseOptionsOf(OptionKind kind, const std::vector<std::string>& args, DeviceConfig& config,
                    std::string& error) {
    SimOptions options;
    const ParseResult parsed = parseSimOptions(args, options);
    if (!parsed.ok) {
        error = parsed.error;
        return false;
    }
    const DeviceConfig& c = options.config;
    const bool otherKind =
        kind == OptionKind::Faults ? c.initial != DeviceState{} : c.faults != Faults{};
    // The line, state file and USB root are fixed at start, so naming any of them in a request is
    // an error too.
    if (options.help || !options.transcript.empty() || otherKind || !c.linkPath.empty() ||
        !c.stateFile.empty() || !c.usb.root.empty()) {
        error = kind == OptionKind::Faults ? "set-faults takes fault options only"
                                           : "set-state takes value options only";
        return false;
    }
    config = c;
    return true;
}

}  // namespace

std::string answerControl(std::string_view request, SimulatedDevice& device, bool& quit) {
    // find returns npos for a one-word request, and min turns that into the length, so the rest is
    // empty and no words are parsed. Example: "set-faults --silent" gives name "set-faults" and
    // rest " --silent".
    const std::size_t space = std::min(request.find(' '), request.size());
    const std::string_view name = request.substr(0, space);
    std::vector<std::string> args;
    if (!splitControlWords(request.substr(space), args)) {
        return failed("bad escape in " + std::string(request));
    }
    // Only these two requests take words, so they are handled before the no-words check.
    if (name == "set-faults") {
        DeviceConfig config;
        std::string error;
        // setFaults runs only after parsing has succeeded, and the error text of either one
        // becomes the answer.
        if (!parseOptionsOf(OptionKind::Faults, args, config, error) ||
            !device.setFaults(config.faults, error)) {
            return failed(error);
        }
        return ok();
    }
    if (name == "set-state") {
        DeviceConfig config;
        std::string error;
        if (!parseOptionsOf(OptionKind::Values, args, config, error)) {
            return failed(error);
        }
        device.setState(config.initial);
        return ok();
    }
    if (!args.empty()) {
        return failed(std::string(name) + " takes no words");
    }
    if (name == "path") {
        // While the device is unplugged, the path is an empty word, so the answer is "ok " with
        // only the separating space.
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
        // quit is still answered ok; the caller sees the flag after sending this answer and stops
        // reading.
        quit = true;
        return ok();
    }
    return failed("unknown request " + std::string(name));
}

}  // namespace kvu::sim
