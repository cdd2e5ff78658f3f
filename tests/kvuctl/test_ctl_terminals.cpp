// What reaches a terminal: kvuctl moves the cursor only on a terminal that can (not TERM=dumb,
// not with NO_COLOR), and passes no control character a device holds to any output, terminal
// or not: plain text has it as \xHH, JSON as \u00HH.

#include <gtest/gtest.h>

#include "tests/kvuctl/ctl_harness.h"

namespace kvu::ctl::test {
namespace {

struct TermCase {
    const char* name;
    bool terminal;  // stderr on a pseudo-terminal
    std::vector<std::string> env;
    bool redraws;  // the live lines, with their cursor escapes
};

std::ostream& operator<<(std::ostream& os, const TermCase& c) {
    return os << c.name;
}

class CtlProgressEscapes : public ::testing::TestWithParam<TermCase> {};

TEST_P(CtlProgressEscapes, CursorMovesOnlyWhereItMay) {
    const TermCase& c = GetParam();
    Bench bench(std::string("term-") + c.name);
    Sim sim;
    ASSERT_TRUE(sim.start(bench, "ttyACM0", "KVT001"));
    CtlStart how;
    how.errOnTerminal = c.terminal;
    how.env = c.env;
    const std::string file = bench.write("f.all", presetText({{'1', "apn", "shown"}}));
    const CtlResult r = runCtl(bench, {"-p", sim.port(), "write", file}, 30s, how);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("writing"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\x1b[") != std::string::npos, c.redraws) << r.err;
    // Lines, one per step, where the cursor stays.
    EXPECT_EQ(r.err.find("kvuctl: " + sim.port() + ": writing") != std::string::npos, !c.redraws)
        << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
}

const TermCase kTerms[] = {
    {"terminal", true, {"TERM=xterm", "NO_COLOR"}, true},
    {"dumb_terminal", true, {"TERM=dumb", "NO_COLOR"}, false},
    {"no_color", true, {"TERM=xterm", "NO_COLOR=1"}, false},
    {"empty_no_color", true, {"TERM=xterm", "NO_COLOR="}, true},
    {"pipe", false, {"TERM=xterm", "NO_COLOR"}, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, CtlProgressEscapes, ::testing::ValuesIn(kTerms),
                         [](const ::testing::TestParamInfo<TermCase>& info) {
                             return std::string(info.param.name);
                         });

// A device whose APN and SSID hold ESC and BEL, and whose serial holds them too.
const FieldValues kHostile = {{'1', "apn", "in\x1b[2Jter"}, {'w', "ssid", "Ne\x07t"}};
const std::string kSerial =
    "KV\x1b]0;x\x07"
    "01";

struct LeakCase {
    const char* name;
    // "{port}"; "{file}": sets WWAN1's APN and Wi-Fi's SSID; "{partial}": WWAN1's APN alone, so
    // a write would send the device's own SSID back.
    std::vector<std::string> args;
    bool terminal = false;
    std::vector<std::string> out;  // each on stdout
    int status = 0;
};

std::ostream& operator<<(std::ostream& os, const LeakCase& c) {
    return os << c.name;
}

class CtlDeviceText : public ::testing::TestWithParam<LeakCase> {};

TEST_P(CtlDeviceText, NoControlCharacterPassesThrough) {
    const LeakCase& c = GetParam();
    Bench bench(std::string("leak-") + c.name);
    Sim sim;
    ASSERT_TRUE(sim.start(bench, "ttyACM0", kSerial, initArgs(kHostile), "1-1.1"));
    const std::string file =
        bench.write("f.all", presetText({{'1', "apn", "one"}, {'w', "ssid", "plain"}}));
    const std::string partial = bench.write("partial.all", presetText({{'1', "apn", "one"}}));
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        args.push_back(a == "{port}"      ? sim.port()
                       : a == "{file}"    ? file
                       : a == "{partial}" ? partial
                                          : a);
    }
    CtlStart how;
    how.errOnTerminal = c.terminal;
    how.env = {"TERM=xterm", "NO_COLOR"};
    const CtlResult r = runCtl(bench, args, 30s, how);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& text : c.out) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n---\n" << r.out;
    }
    const std::string report = bench.read("r.jsonl");
    const std::string log = bench.log();
    for (const auto& [stream, text] : {std::pair<const char*, const std::string&>{"stdout", r.out},
                                       {"report", report},
                                       {"log", log}}) {
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << stream << ":\n" << text;
        EXPECT_EQ(text.find('\x07'), std::string::npos) << stream << ":\n" << text;
    }
    // On stderr only kvuctl's own cursor moves: ESC before "[" and a digit or "[2K", no bell.
    EXPECT_EQ(r.err.find('\x07'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\x1b]"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\x1b[2J"), std::string::npos) << r.err;
}

const LeakCase kLeaks[] = {
    {"show", {"-p", "{port}", "show"}, false, {"in\\x1b[2Jter", "Ne\\x07t"}},
    {"json_show", {"-j", "-p", "{port}", "show"}, false, {"in\\u001b[2Jter", "Ne\\u0007t"}},
    {"read_text", {"-p", "{port}", "read"}, false, {"APN=in\\x1b[2Jter\r\n"}},
    {"diff",
     {"-p", "{port}", "diff", "{file}"},
     false,
     {"WWAN1 APN: device \"in\\x1b[2Jter\", file \"one\""},
     1},
    {"dry_run",
     {"-p", "{port}", "write", "-n", "{file}"},
     false,
     {"device \"in\\x1b[2Jter\"", "device \"Ne\\x07t\"", "set w ssid plain"}},
    // The device's own control characters are never sent back to it.
    {"dry_run_resending_device_text",
     {"-p", "{port}", "write", "-n", "{partial}"},
     false,
     {"NOT WRITTEN, invalid entry: Wi-Fi - SSID: Please enter only ASCII characters other than "
      "spaces."},
     1},
    {"write_resending_device_text",
     {"-p", "{port}", "--report", "r.jsonl", "write", "{partial}"},
     false,
     {"NOT WRITTEN, invalid entry: Wi-Fi - SSID"},
     1},
    {"write_with_report",
     {"-p", "{port}", "--report", "r.jsonl", "-v", "write", "{file}"},
     true,
     {"written and verified"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, CtlDeviceText, ::testing::ValuesIn(kLeaks),
                         [](const ::testing::TestParamInfo<LeakCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kvu::ctl::test
