// The shell's forms of the options: short names, "-" for standard input and output, the reply
// bound, the full version and the prefix on parse errors. Each row is one kvuctl run against a
// simulator that discovery finds.

#include <gtest/gtest.h>

#include "tests/kvuctl/ctl_harness.h"

namespace kvu::ctl::test {
namespace {

const FieldValues kDevice = {{'1', "apn", "internet"}, {'1', "user", "u"}, {'1', "pw", "secret1"}};

struct OptionCase {
    const char* name;
    std::vector<std::string> args;  // "{port}" becomes the simulator's port
    std::string input;              // standard input; none when empty
    int status;
    std::vector<std::string> out;  // each appears on stdout
    std::vector<std::string> err;  // each appears on stderr
    bool errEmpty = false;         // nothing at all on stderr
    bool errPrefixed = false;      // every line on stderr starts with "kvuctl: "
    FieldValue committed{};        // with a key: the value the device committed
};

std::ostream& operator<<(std::ostream& os, const OptionCase& c) {
    return os << c.name;
}

class CtlShellOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CtlShellOptions, RunPrintsAndExits) {
    const OptionCase& c = GetParam();
    Bench bench(std::string("opt-") + c.name);
    Sim sim;
    ASSERT_TRUE(sim.start(bench, "ttyACM0", "KVS001", initArgs(kDevice), "1-1.1"));
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        args.push_back(a == "{port}" ? sim.port() : a);
    }
    CtlStart how;
    if (!c.input.empty()) {
        how.input = bench.write("input.txt", c.input);
    }
    const CtlResult r = runCtl(bench, args, 30s, how);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& text : c.out) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n---\n" << r.out;
    }
    for (const std::string& text : c.err) {
        EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n---\n" << r.err;
    }
    if (c.errEmpty) {
        EXPECT_EQ(r.err, "");
    }
    if (c.errPrefixed) {
        EXPECT_NE(r.err, "");
        for (const std::string& line : splitLines(r.err)) {
            EXPECT_TRUE(line.starts_with("kvuctl: ")) << line;
        }
    }
    if (!c.committed.key.empty()) {
        EXPECT_EQ(sim.committedValue(c.committed.address, c.committed.key), c.committed.value);
    }
}

const std::string kOtherApn = presetText({{'1', "apn", "other"}});

const OptionCase kCases[] = {
    {"short_port", {"-p", "{port}", "list"}, {}, 0, {"KVS001"}, {}},
    {"short_serial", {"-s", "KVS001", "show"}, {}, 0, {"serial KVS001"}, {}},
    {"serial_repeated", {"-s", "NOPE", "-s", "KVS001", "show"}, {}, 0, {"serial KVS001"}, {}},
    {"short_all", {"-a", "show"}, {}, 0, {"serial KVS001"}, {}},
    {"short_json", {"-j", "-p", "{port}", "list"}, {}, 0, {"\"serial\": \"KVS001\""}, {}},
    {"short_yes", {"-p", "{port}", "erase", "-y"}, {}, 0, {"KVS001 on ", ": erased"}, {}},
    // -t before the command, as with -j: list's colon-separated lines.
    {"terse_before_command",
     {"-t", "-p", "{port}", "list"},
     {},
     0,
     {":1.0.0:", ":KVS001:ok\n"},
     {}},
    {"terse_with_show",
     {"-t", "-p", "{port}", "show"},
     {},
     2,
     {},
     {"--terse applies to list"},
     false,
     true},
    {"quiet", {"-q", "-p", "{port}", "show"}, {}, 0, {"serial KVS001"}, {}, true},
    {"verbose", {"-v", "-p", "{port}", "list"}, {}, 0, {"KVS001"}, {"kvuctl: [info] "}},
    // A backup piped on: the secrets as a file holds them, the device line on stderr.
    {"read_to_stdout",
     {"-p", "{port}", "read", "-o", "-"},
     {},
     0,
     {"[WWAN1]", "APN=internet", "PASSWORD=secret1"},
     {"written to standard output"}},
    {"read_to_stdout_quiet",
     {"-q", "-p", "{port}", "read", "-o", "-"},
     {},
     0,
     {"PASSWORD=secret1"},
     {},
     true},
    {"read_group_to_stdout",
     {"-p", "{port}", "read", "-o", "-", "--group", "1"},
     {},
     0,
     {"[WWAN]", "APN=internet"},
     {}},
    {"diff_from_stdin",
     {"-p", "{port}", "diff", "-"},
     kOtherApn,
     1,
     {"WWAN1 APN: device \"internet\", file \"other\""},
     {}},
    {"write_from_stdin",
     {"-p", "{port}", "write", "-"},
     kOtherApn,
     0,
     {"written and verified"},
     {},
     false,
     false,
     {'1', "apn", "other"}},
    {"write_group_from_stdin",
     {"-p", "{port}", "write", "-", "--group", "3"},
     "[WWAN]\r\nAPN=third\r\n",
     0,
     {"written and verified"},
     {},
     false,
     false,
     {'3', "apn", "third"}},
    {"stdin_invalid_entry",
     {"-p", "{port}", "write", "-"},
     "[WWAN1]\r\nAPN=a b\r\n",
     2,
     {},
     {"kvuctl: standard input: WWAN 1 - APN"},
     false,
     true},
    {"stdin_no_section",
     {"-p", "{port}", "diff", "-"},
     "[Other]\r\nAPN=x\r\n",
     2,
     {},
     {"kvuctl: standard input: none of the sections"},
     false,
     true},
    {"json_with_read_to_stdout",
     {"-j", "-p", "{port}", "read", "-o", "-"},
     {},
     2,
     {},
     {"--json cannot share it"},
     false,
     true},
    {"unknown_option", {"--bogus", "list"}, {}, 2, {}, {"--bogus"}, false, true},
    {"missing_value", {"-p"}, {}, 2, {}, {"--port"}, false, true},
    {"bad_timeout", {"--timeout", "zero", "list"}, {}, 2, {}, {"--timeout"}, false, true},
    {"version", {"--version"}, {}, 0, {std::string("kvuctl ") + KVU_PROJECT_VERSION + "\n"}, {}},
};

INSTANTIATE_TEST_SUITE_P(Rows, CtlShellOptions, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OptionCase>& info) {
                             return std::string(info.param.name);
                         });

// --timeout bounds the wait for one reply; the commit's bound moves with it in proportion
// (8 s at the default 3 s). Each row delays one command's reply on the simulator.
struct TimeoutCase {
    const char* name;
    std::string delayed;  // the command whose reply waits
    int delayMs;
    std::vector<std::string> args;  // before the command
    std::string command;            // "list" or "write"
    int status;
    std::string out;
};

std::ostream& operator<<(std::ostream& os, const TimeoutCase& c) {
    return os << c.name;
}

class CtlTimeout : public ::testing::TestWithParam<TimeoutCase> {};

TEST_P(CtlTimeout, BoundsTheReplyWait) {
    const TimeoutCase& c = GetParam();
    Bench bench(std::string("timeout-") + c.name);
    Sim sim;
    ASSERT_TRUE(
        sim.start(bench, "ttyACM0", "KVT001",
                  {"--delay-match", c.delayed, "--delay-match-ms", std::to_string(c.delayMs)}));
    std::vector<std::string> args = {"-p", sim.port()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.command == "write") {
        args.insert(args.end(), {"write", bench.write("f.all", kOtherApn)});
    } else {
        args.push_back(c.command);
    }
    const CtlResult r = runCtl(bench, args, 60s);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    // A failed list says why on stderr; a write's result is on stdout.
    EXPECT_NE((r.out + r.err).find(c.out), std::string::npos) << c.out << "\n---\n"
                                                              << r.out << r.err;
}

const TimeoutCase kTimeouts[] = {
    {"reply_past_default", "ver", 4000, {}, "list", 1, "no answer to the version query"},
    {"reply_within_longer", "ver", 4000, {"--timeout", "9"}, "list", 0, "KVT001"},
    {"reply_past_shorter", "ver", 1500, {"--timeout", "0.5"}, "list", 1, "no answer"},
    {"commit_within_default", "fw", 3500, {}, "write", 0, "written and verified"},
    {"commit_past_shorter", "fw", 3500, {"--timeout", "1"}, "write", 1, "FAILED at write"},
    {"commit_past_default", "fw", 9000, {}, "write", 1, "FAILED at write"},
    {"commit_within_longer", "fw", 9000, {"--timeout", "5"}, "write", 0, "written and verified"},
};

INSTANTIATE_TEST_SUITE_P(Rows, CtlTimeout, ::testing::ValuesIn(kTimeouts),
                         [](const ::testing::TestParamInfo<TimeoutCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kvu::ctl::test
