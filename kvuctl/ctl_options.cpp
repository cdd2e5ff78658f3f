/*
 * Parses kvuctl's command line with CLI11 and tells the caller whether to run, or what to print
 * and which status to exit with. Values land either directly in CtlOptions or first in Raw, and
 * the parsed subcommand is mapped to a Command. The raw strings are then converted, the serials
 * de-duplicated and --group made zero-based. checkCombinations then rejects what CLI11's own rules
 * cannot express. Every rejection carries a message prefixed "kvuctl:" and kExitBadInput, and run
 * is set only when all steps passed.
 */
#include "kvuctl/ctl_options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <vector>

#include "kvuctl/exit_status.h"
#include "presets/preset_layers.h"

namespace kvu::ctl {

namespace {

constexpr const char* kFooter =
    "Devices: with no --port, --serial or --all, the one attached KVU; with several attached,\n"
    "choose. Exit status: 0 all succeeded, 1 a device failed or differed (or the output or\n"
    "report could not be written), 2 bad usage or input (nothing sent), 3 no device found,\n"
    "128+N ended by signal N (130: Ctrl+C). See kvuctl(1).";

// The raw values CLI11 fills; turned into CtlOptions once parsing succeeded.
struct Raw {
    std::vector<std::string> ports;
    std::vector<std::string> serials;
    std::string file;
    std::string output;
    std::string report;
    std::string log;
    std::string logFile;
    // Zero means --group was not given. CLI11 limits a given value to 1 through 4, and it becomes
    // a zero-based index after parsing.
    int group = 0;
};

// The std::string that CLI11 filled is taken as UTF-8, so non-ASCII paths and serials survive the
// conversion.
QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Checks that CLI11 cannot express: which file kinds need --group, what --yes and
// --show-secrets apply to. Empty when the options make sense.
std::string checkCombinations(const CtlOptions& o) {
    // read counts as a file command only with -o. Without -o the .all text goes to standard output
    // and no file kind needs checking.
    const bool fileCommand = o.command == Command::Write || o.command == Command::Diff ||
                             o.command == Command::Watch ||
                             (o.command == Command::Read && !o.file.isEmpty());
    if (fileCommand) {
        // Standard input or output has no name to tell the kind: .all, or .wwan with --group.
        const presets::PresetKind kind =
            isStandardStream(o.file)
                ? (o.wwanGroup >= 0 ? presets::PresetKind::Wwan : presets::PresetKind::All)
                : presets::presetKindOf(o.file);
        // presetKindOf decides from the name. Anything other than .all, .wwan or .wifi stops here
        // before any device is touched.
        if (kind == presets::PresetKind::Unknown) {
            return o.file.toStdString() + ": not a preset file (.all, .wwan or .wifi)";
        }
        if (kind == presets::PresetKind::Wwan && o.wwanGroup < 0) {
            return o.file.toStdString() +
                   ": a .wwan file holds one WWAN group; name it with "
                   "--group 1-4";
        }
        // .all and .wifi files refuse --group. For example, write x.wifi --group 2 is rejected
        // here.
        if (kind != presets::PresetKind::Wwan && o.wwanGroup >= 0) {
            return "--group applies to .wwan files only";
        }
    } else if (o.wwanGroup >= 0) {
        // Reached for example by read --group 2 without -o, where no .wwan file is written for the
        // group to apply to.
        return "--group applies to .wwan files only";
    }
    if (o.command == Command::Erase && !o.yes) {
        return "erase wipes all five profiles of every chosen device; add --yes to do it";
    }
    // Checked before the command-specific rules, so --terse --json gets this message even when a
    // command accepts neither.
    if (o.terse && o.json) {
        return "--terse and --json are two ways of printing; choose one";
    }
    if (o.terse && o.command != Command::List) {
        return "--terse applies to list";
    }
    // --json is refused only when read itself puts the preset on standard output. read -o file.all
    // --json is accepted.
    if (o.json && o.command == Command::Read && isStandardStream(o.file)) {
        return "read -o - puts the preset on standard output; --json cannot share it";
    }
    // Secrets are allowed only where the output is a human-readable view: show, or read printing
    // its text without -o.
    if (o.showSecrets && o.command != Command::Show &&
        !(o.command == Command::Read && o.file.isEmpty())) {
        return "--show-secrets applies to show, and to read without -o";
    }
    return {};
}

// The first argument that is neither an option nor the value of one.
std::string firstWord(int argc, const char* const* argv) {
    // Options that take a value: the argument after one is its value and is skipped. For example,
    // in "kvuctl -p COM3 lst" the word found is lst, not COM3.
    const std::string withValue[] = {"-p", "--port",   "-s",      "--serial",  "--report",  "--log",
                                     "-o", "--output", "--group", "--timeout", "--log-file"};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (std::find(std::begin(withValue), std::end(withValue), arg) != std::end(withValue)) {
            ++i;
        } else if (!arg.empty() && arg.front() != '-') {
            return arg;
        }
    }
    // Empty when every argument is an option or an option's value.
    return {};
}

}  // namespace

ParseOutcome parseCommandLine(int argc, const char* const* argv) {
    ParseOutcome outcome;
    CtlOptions& o = outcome.options;
    Raw raw;
    bool noVerify = false;

    CLI::App app{"Lists, reads, writes, compares and erases the profiles of KVU devices.",
                 "kvuctl"};
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("kvuctl ") + KVUCTL_VERSION);
    // Exactly one subcommand must be given. When none is, CLI11 raises a RequiredError, which the
    // catch below inspects.
    app.require_subcommand(1);
    // Lets options of the main app, such as -p or -j, also stand after the subcommand's name.
    app.fallthrough();

    // Device selection and output, accepted before or after the command.
    auto* port = app.add_option("-p,--port", raw.ports,
                                "Serial port of one device; repeat it for several (no search)");
    auto* serial = app.add_option("-s,--serial", raw.serials,
                                  "The attached device with this serial; repeat it for several");
    auto* all = app.add_flag("-a,--all", o.all, "Every attached device");
    // --all together with --port or --serial becomes a CLI11 parse error and exit status 2.
    all->excludes(port)->excludes(serial);
    app.add_flag("-j,--json", o.json, "One JSON document on standard output");
    app.add_flag("-q,--quiet", o.quiet, "No progress on standard error, only errors");
    app.add_flag("-v,--verbose", o.verbose, "Copy the log to standard error");
    // CLI11 enforces the range of 0.1 to 600 seconds. The flash bound is scaled from this value
    // elsewhere.
    app.add_option("--timeout", o.timeoutSeconds,
                   "Seconds to wait for each reply (default 3); the commit and the erase get "
                   "proportionally longer")
        ->check(CLI::Range(0.1, 600.0));
    app.add_option("--report", raw.report,
                   "Append one JSON line per device and operation to FILE (an audit trail)");
    app.add_option("--log-file", raw.logFile,
                   "The log file (default: kvu-utility/kvuctl.log in the user's state folder)");
    // Only DEBUG or INFO are accepted, matched exactly as written.
    app.add_option("--log", raw.log, "Log level of the log file: DEBUG for details")
        ->check(CLI::IsMember({"DEBUG", "INFO"}));

    // Before the command as well as after it, as with -j.
    app.add_flag("-t,--terse", o.terse,
                 "list: colon-separated lines without a header, for cut and awk (PORT:LOCATION:"
                 "FIRMWARE:MCU ID:SERIAL:STATUS; a % or : in a value as %25 or %3A)");

    auto* list = app.add_subcommand("list", "Every attached KVU: port, location and identity");
    list->add_flag("--no-query", o.noQuery, "The ports only, without asking the devices");

    auto* show = app.add_subcommand("show", "Identity and the five profiles as a table");
    show->add_flag("--show-secrets", o.showSecrets, "Show passwords and the passphrase");

    auto* read = app.add_subcommand("read", "The device's profiles into a preset file");
    read->add_option("-o,--output", raw.output,
                     "The preset file (.all, .wwan with --group, .wifi); {serial}, {port} and "
                     "{location} in the name become each device's; - for standard output, "
                     "secrets included. Without it: the .all text on standard output, secrets "
                     "masked");
    read->add_option("--group", raw.group, "The WWAN group of a .wwan file")
        ->check(CLI::Range(1, 4));
    read->add_flag("--show-secrets", o.showSecrets, "On standard output: show the secrets");

    auto* write = app.add_subcommand(
        "write", "Lay a preset over the device's profiles, write them and read them back");
    write
        ->add_option("FILE", raw.file, "The preset file (.all, .wwan, .wifi); - for standard input")
        ->required();
    write->add_option("--group", raw.group, "The WWAN group a .wwan file is for")
        ->check(CLI::Range(1, 4));
    write->add_flag("--no-verify", noVerify, "Skip the read-back after the write");
    write->add_flag("-n,--dry-run", o.dryRun,
                    "Read each device and show what would change and the set lines that would "
                    "be sent; send nothing");

    auto* diff = app.add_subcommand("diff", "Compare the device with a preset; write nothing");
    diff->add_option("FILE", raw.file, "The preset file (.all, .wwan, .wifi); - for standard input")
        ->required();
    diff->add_option("--group", raw.group, "The WWAN group a .wwan file is for")
        ->check(CLI::Range(1, 4));

    auto* erase = app.add_subcommand("erase", "Erase the five profiles, then read them back");
    erase->add_flag("-y,--yes", o.yes, "Really erase");

    auto* watch = app.add_subcommand("watch", "Station mode: provision each device plugged in");
    // watch needs its write subcommand, so watch alone fails parsing with a RequiredError.
    watch->require_subcommand(1);
    auto* watchWrite = watch->add_subcommand(
        "write", "Write and verify a preset on each newly plugged device, once per serial");
    watchWrite->add_option("FILE", raw.file, "The preset file (.all, .wwan, .wifi)")->required();
    watchWrite->add_option("--group", raw.group, "The WWAN group a .wwan file is for")
        ->check(CLI::Range(1, 4));
    watchWrite->add_flag("--no-verify", noVerify, "Skip the read-back after the write");

    std::ostringstream out;
    std::ostringstream err;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A mistyped command stands where a command should: name it rather than say that one
        // is missing.
        if (const std::string word = firstWord(argc, argv);
            dynamic_cast<const CLI::RequiredError*>(&e) != nullptr && !word.empty() &&
            app.get_subcommands().empty()) {
            outcome.err = "kvuctl: unknown command: " + word +
                          " (list, show, read, write, diff, erase, watch)\n";
            outcome.exitStatus = kExitBadInput;
            return outcome;
        }
        // CLI11 signals --help and --version as a ParseError with exit code 0. app.exit writes
        // their text into the captured streams, which are handed back for the caller to print.
        if (e.get_exit_code() == 0) {
            app.exit(e, out, err);  // --help, --version
            outcome.out = out.str();
            outcome.err = err.str();
            outcome.exitStatus = kExitOk;
            return outcome;
        }
        // Any other parse error gets CLI11's text plus a pointer to --help, and nothing runs.
        outcome.err = std::string("kvuctl: ") + e.what() + "\nkvuctl: see kvuctl --help\n";
        outcome.exitStatus = kExitBadInput;
        return outcome;
    }

    // Only one entry can be parsed, because exactly one subcommand is required. watch write is
    // reached through its parent, watch.
    const std::pair<CLI::App*, Command> commands[] = {
        {list, Command::List},   {show, Command::Show}, {read, Command::Read},
        {write, Command::Write}, {diff, Command::Diff}, {erase, Command::Erase},
        {watch, Command::Watch},
    };
    for (const auto& [sub, command] : commands) {
        if (sub->parsed()) {
            o.command = command;
        }
    }
    // Stays true even when checkCombinations rejects the options below, which tells that case
    // apart from a failed parse.
    outcome.commandKnown = true;
    // Ports are kept in the order given, repeats included. Only serials are de-duplicated, keeping
    // their first occurrence.
    for (const std::string& p : raw.ports) {
        o.ports.append(fromUtf8(p));
    }
    for (const std::string& s : raw.serials) {
        if (!o.serials.contains(fromUtf8(s))) {
            o.serials.append(fromUtf8(s));
        }
    }
    // read takes its file from -o, and the other commands take theirs from FILE. Commands with
    // neither get an empty file.
    o.file = fromUtf8(o.command == Command::Read ? raw.output : raw.file);
    // --group 1 to 4 becomes 0 to 3, so --group 2 gives 1. A value of -1 means not given, which is
    // what the checks below test with wwanGroup < 0.
    o.wwanGroup = raw.group > 0 ? raw.group - 1 : -1;
    // write and watch write share the noVerify variable. Commands without --no-verify leave verify
    // on.
    o.verify = !noVerify;
    o.report = fromUtf8(raw.report);
    // Only DEBUG turns on the detailed log. INFO and an absent --log both leave it off.
    o.debugLog = raw.log == "DEBUG";
    o.logFile = fromUtf8(raw.logFile);

    if (const std::string problem = checkCombinations(o); !problem.empty()) {
        outcome.err = "kvuctl: " + problem + "\n";
        outcome.exitStatus = kExitBadInput;
        return outcome;
    }
    // Reached only when parsing and every combination check passed.
    outcome.run = true;
    return outcome;
}

}  // namespace kvu::ctl
