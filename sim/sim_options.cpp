/*
 * Turns kvu-sim's argument list into SimOptions, and decodes the escaped byte texts that several
 * options take. parseSimOptions builds two tables on each call. The value options have handlers
 * that each parse one text and write straight into a field of the options, the device
 * configuration or its faults; the flags each point at a bool. Each argument is looked up as a
 * flag first and then as a value option, and its value comes after "=" or in the next argument.
 * Checks between options run only after every argument has been read.
 */
#include "sim/sim_options.h"

#include <charconv>
#include <functional>
#include <map>

#include "sim/command_handler.h"
#include "sim/hex_digit.h"
#include "sim/usb_path.h"

namespace kvu::sim {
namespace {

// Accepts only a text made entirely of decimal digits: an empty text, a sign, spaces, trailing
// characters as in "12x", or a number too large for size_t all give false.
bool toNumber(const std::string& text, std::size_t& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// "<address> <key>", as a set line names the field: "2 apn", "w pw".
bool parseFieldName(const std::string& text, FieldName& field) {
    // Needs exactly one address character, one space and a key without spaces: "2 apn" passes, "12
    // apn" and "2 a b" do not. The name then counts only if profileField finds a field for it in a
    // default DeviceState.
    if (text.size() < 3 || text[1] != ' ' || text.find(' ', 2) != std::string::npos) {
        return false;
    }
    field = {text[0], text.substr(2)};
    return profileField(DeviceState{}, field.address, field.key) != nullptr;
}

}  // namespace

bool decodeEscapes(std::string_view text, std::string& bytes) {
    // bytes is filled as the text is read, so after a false return it holds what was decoded
    // before the bad escape.
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // A lone backslash at the very end is a bad escape.
        if (++i >= text.size()) {
            return false;
        }
        switch (text[i]) {
            case 'r':
                bytes += '\r';
                break;
            case 'n':
                bytes += '\n';
                break;
            case 't':
                bytes += '\t';
                break;
            case '0':
                bytes += '\0';
                break;
            case '\\':
                bytes += '\\';
                break;
            case 'x': {
                // Both hex digits must lie inside the text: "\x4" at the end fails, since i+2 then
                // reaches the size.
                if (i + 2 >= text.size()) {
                    return false;
                }
                const int hi = hexDigit(text[i + 1]);
                const int lo = hexDigit(text[i + 2]);
                if (hi < 0 || lo < 0) {
                    return false;
                }
                // "\x41" gives 4*16+1 = 65; the i += 2 below and the loop's own step move past
                // both digits.
                bytes += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                // Any other character after a backslash, an unlisted letter or a space, is refused
                // rather than copied.
                return false;
        }
    }
    return true;
}

// Printed by kvu-sim for --help and after a parse error.
std::string simUsage() {
    return R"(Usage: kvu-sim [options]
Serves a simulated KVU device on a pseudo-terminal until SIGINT or SIGTERM.
The first line on stdout is "kvu-sim: serving <path>". SIGUSR1 unplugs, SIGUSR2 replugs.

Line and storage:
  --link PATH            keep a symlink PATH pointing at the current line
  --state FILE           keep committed ("fw") values in FILE across restarts
  --transcript FILE      append every command line received to FILE, one a line, its closing
                         \r left off, as it arrives (before the reply)
Control while running (for tests in another process):
  --control-stdin        read requests from stdin, one a line, and answer each on stdout with
                         one line "ok ..." or "error ..." (other lines there start "kvu-sim: ");
                         the end of stdin ends the program
  --control-connect PORT the same over a TCP connection to 127.0.0.1:PORT, made first; the
                         notices of stdout go there too, and its end ends the program
  Requests: path, unplug, replug, set-faults OPTIONS, set-state OPTIONS (value options:
  working and committed values both, as another host's write would leave them), faults,
  state, committed, received, clear-received, count, quit; words are separated by one space, a space in a word written
  \x20, with the escapes of --noise-before. state and committed answer as options: --fw-version
  V --mcuid M --serial S and an --init for every field not at its factory value.
Identity and values:
  --fw-version TEXT      firmware version (after "VER ")
  --mcuid TEXT           MCU identifier (after "MCUID ")
  --serial TEXT          serial number
  --init "A KEY VALUE"   initial value, as a set line without "set ", e.g. "1 apn internet"
Faults:
  --error-at N           answer ERROR to the N-th command (repeatable)
  --error-match TEXT     answer ERROR to commands containing TEXT (repeatable)
  --error-regex RE       answer ERROR to commands matching RE (repeatable)
  --silent               answer nothing at all
  --silent-at N          answer nothing to the N-th command (repeatable)
  --silent-match TEXT    answer nothing to commands containing TEXT (repeatable)
  --silent-regex RE      answer nothing to commands matching RE (repeatable)
  --delay MS             wait MS milliseconds before every reply
  --delay-match TEXT     wait longer before replies to commands containing TEXT (repeatable)
  --delay-regex RE       wait longer before replies to commands matching RE (repeatable)
  --delay-match-ms MS    how much longer (default 0)
  --chunk K              send replies in pieces of K bytes
  --chunk-gap MS         pause between pieces (default 2)
  --line-at-a-time       write every reply line on its own (pieces of a line with --chunk)
  --no-mcuid             answer "ver" with the version line alone
  --upper-echo           repeat set lines in upper case
  --nul-at N             put a zero byte at offset N of every reply
  --noise-before BYTES   junk before every reply (\r \n \t \0 \\ \xHH escapes)
  --noise-after BYTES    junk after every reply
  --babble               send a steady stream of junk
  --babble-text BYTES    the junk to babble
  --baud N               pace output as a line of N baud would
  --hang-up-after N      unplug after answering the N-th command
  --replug-after MS      come back on a new line MS milliseconds after any unplug
  --forget-on-commit F   answer "fw" with "FW OK" but keep field F, named as on the set line
                         ("2 apn", "w pw"), at its last committed value (repeatable)
USB listing (for port discovery):
  --usb-sysfs DIR        while plugged, list the device in a sysfs look-alike at DIR as USB
                         0483:5740 below hub 1a40:0201; needs --link, whose file name is the
                         tty's name. Several kvu-sim may share DIR.
  --usb-path P           the device's USB port path below the hub (default 1-1.1)
  --help                 show this text

Four devices that discovery finds with sysfs root /tmp/kvu/sys and device folder /tmp/kvu/dev:
  mkdir -p /tmp/kvu/dev; for i in 1 2 3 4; do
    kvu-sim --link /tmp/kvu/dev/ttyKVU$i --usb-sysfs /tmp/kvu/sys --usb-path 1-1.$i &
  done
)";
}

// The handler tables capture references into options and write into it as each argument is
// handled, so on failure the options read before the bad one are already set. Repeated options
// append to list fields and overwrite single ones, the last one winning.
ParseResult parseSimOptions(const std::vector<std::string>& args, SimOptions& options) {
    DeviceConfig& c = options.config;
    Faults& f = c.faults;
    using Handler = std::function<bool(const std::string&)>;
    // Builds a handler for a numeric field of any type: the text must pass toNumber and is then
    // converted to the field's own type; zero is accepted.
    const auto number = [](auto& target) {
        return [&target](const std::string& v) {
            std::size_t n = 0;
            if (!toNumber(v, n)) {
                return false;
            }
            target = static_cast<std::remove_reference_t<decltype(target)>>(n);
            return true;
        };
    };
    // A duration in whole milliseconds; "0" is accepted.
    const auto millis = [](std::chrono::milliseconds& target) {
        return [&target](const std::string& v) {
            std::size_t n = 0;
            if (!toNumber(v, n)) {
                return false;
            }
            target = std::chrono::milliseconds(n);
            return true;
        };
    };
    // For the -at options: a 1-based command position, so zero is refused, and each use adds one
    // more position to the list.
    const auto count = [](std::vector<std::size_t>& target) {
        return [&target](const std::string& v) {
            std::size_t n = 0;
            if (!toNumber(v, n) || n == 0) {
                return false;
            }
            target.push_back(n);
            return true;
        };
    };
    // Stores the text with its regex flag and never fails; nothing here checks the pattern.
    const auto pattern = [](std::vector<CommandPattern>& target, bool regex) {
        return [&target, regex](const std::string& v) {
            target.push_back({v, regex});
            return true;
        };
    };
    // Takes any text, the empty one included.
    const auto text = [](std::string& target) {
        return [&target](const std::string& v) {
            target = v;
            return true;
        };
    };
    // A bad escape makes the option's value bad.
    const auto bytes = [](std::string& target) {
        return [&target](const std::string& v) { return decodeEscapes(v, target); };
    };

    // Set when --usb-path appears, because c.usb.path alone cannot tell a given path from its
    // default.
    bool usbPathGiven = false;
    const std::map<std::string, Handler> withValue = {
        {"--link", text(c.linkPath)},
        {"--state", text(c.stateFile)},
        {"--transcript", text(options.transcript)},
        {"--control-connect",
         [&options](const std::string& v) {
             std::size_t port = 0;
             // Ports 1 to 65535; 0 is refused because a controlPort of 0 means no control
             // connection.
             if (!toNumber(v, port) || port == 0 || port > 65535) {
                 return false;
             }
             options.controlPort = static_cast<unsigned>(port);
             return true;
         }},
        {"--fw-version", text(c.initial.version)},
        {"--mcuid", text(c.initial.mcuId)},
        {"--serial", text(c.initial.serial)},
        {"--init", [&c](const std::string& v) { return applySetText(v, c.initial); }},
        {"--error-at", count(f.errorAt)},
        {"--error-match", pattern(f.errorOn, false)},
        {"--error-regex", pattern(f.errorOn, true)},
        {"--silent-at", count(f.silentAt)},
        {"--silent-match", pattern(f.silentOn, false)},
        {"--silent-regex", pattern(f.silentOn, true)},
        {"--delay", millis(f.replyDelay)},
        {"--delay-match", pattern(f.delayOn, false)},
        {"--delay-regex", pattern(f.delayOn, true)},
        {"--delay-match-ms", millis(f.delayOnBy)},
        {"--chunk", number(f.chunkSize)},
        {"--chunk-gap", millis(f.chunkGap)},
        {"--nul-at",
         [&f](const std::string& v) {
             // An offset into the reply, so unlike the -at positions 0 is valid.
             std::size_t n = 0;
             if (!toNumber(v, n)) {
                 return false;
             }
             f.nulAt = n;
             return true;
         }},
        {"--noise-before", bytes(f.noiseBefore)},
        {"--noise-after", bytes(f.noiseAfter)},
        {"--babble-text", bytes(f.babbleText)},
        {"--baud", number(f.baud)},
        {"--hang-up-after", number(f.hangUpAfter)},
        {"--replug-after", millis(f.replugAfter)},
        {"--forget-on-commit",
         [&f](const std::string& v) {
             FieldName field;
             // The field must be named as on a set line and must exist.
             if (!parseFieldName(v, field)) {
                 return false;
             }
             f.forgetOnCommit.push_back(field);
             return true;
         }},
        {"--usb-sysfs",
         [&c](const std::string& v) {
             c.usb.root = v;
             // An empty directory is refused, since the checks below take an empty root to mean no
             // USB listing.
             return !v.empty();
         }},
        {"--usb-path",
         [&c, &usbPathGiven](const std::string& v) {
             // Marked as given even when validUsbPath refuses it; the refusal ends the parse
             // anyway.
             c.usb.path = v;
             usbPathGiven = true;
             return validUsbPath(v);
         }},
    };
    // A flag only ever sets its bool to true, so repeating one changes nothing.
    const std::map<std::string, bool*> flags = {
        {"--help", &options.help},    {"--control-stdin", &options.controlStdin},
        {"--silent", &f.silentAll},   {"--upper-echo", &f.upperCaseEcho},
        {"--babble", &f.babble},      {"--line-at-a-time", &f.lineAtATime},
        {"--no-mcuid", &f.omitMcuId},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        // Only an argument starting with "--" is split, at its first "=", so the value may itself
        // hold "=": "--init=1 apn a=b" gives name "--init" and value "1 apn a=b".
        if (const std::size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != name.npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inlineValue = true;
        }
        // A flag written with "=value" skips this branch and, not being a value option, is
        // reported as unknown.
        if (const auto flag = flags.find(name); flag != flags.end() && !inlineValue) {
            *flag->second = true;
            continue;
        }
        const auto option = withValue.find(name);
        if (option == withValue.end()) {
            // The message quotes the argument as typed, "=value" included.
            return {false, "unknown option " + args[i]};
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                return {false, name + " needs a value"};
            }
            // The next argument is taken whatever it looks like, so "--delay --silent" fails as a
            // bad value for --delay rather than setting --silent.
            value = args[++i];
        }
        if (!option->second(value)) {
            return {false, "bad value for " + name + ": " + value};
        }
    }
    // Made once all arguments are read, so --link may come after --usb-sysfs.
    if (!c.usb.root.empty() && c.linkPath.empty()) {
        return {false, "--usb-sysfs needs --link, which names the tty"};
    }
    if (options.controlStdin && options.controlPort != 0) {
        return {false, "--control-stdin and --control-connect exclude each other"};
    }
    if (usbPathGiven && c.usb.root.empty()) {
        return {false, "--usb-path needs --usb-sysfs"};
    }
    return {true, {}};
}

}  // namespace kvu::sim
