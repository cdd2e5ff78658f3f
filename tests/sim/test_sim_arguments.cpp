// Faults and device values written as kvu-sim options read back as the same values, and the
// words of the control channel survive their escaping.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/sim_arguments.h"
#include "sim/sim_options.h"

namespace kvu::sim {
namespace {

using namespace std::chrono_literals;

// Brackets each argument so that empty ones and embedded spaces are visible: {"a", "", "b c"}
// gives "[a][][b c]".
std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) {
        text += "[" + a + "]";
    }
    return text;
}

// Each case changes a default Faults, turns it into options with faultArguments and parses them
// back. The parsed faults must compare equal, and the device state must stay at its default, so
// fault options never touch the state.
TEST(SimArguments, FaultsRoundTripThroughTheOptions) {
    struct Case {
        const char* name;
        std::function<void(Faults&)> change;
    };
    const Case cases[] = {
        {"none", [](Faults&) {}},
        {"errors",
         [](Faults& f) {
             f.errorAt = {3, 1};
             // The pairs use both flag values, including a pattern with regex syntax and one that
             // starts with "--", so that it parses as a value and not as an option.
             f.errorOn = {{"set 2 apn", false}, {"^set w (ssid|pw) ", true}, {"--x", false}};
         }},
        {"silence",
         [](Faults& f) {
             f.silentAll = true;
             f.silentAt = {7};
             f.silentOn = {{"fe", false}, {"g.t", true}};
         }},
        {"delays",
         [](Faults& f) {
             f.replyDelay = 40ms;
             f.delayOn = {{"fw", false}, {"^set 1", true}};
             f.delayOnBy = 900ms;
         }},
        {"pieces",
         [](Faults& f) {
             f.chunkSize = 3;
             // A zero gap is set together with a chunk size, so a zero duration must still be
             // written out and read back.
             f.chunkGap = 0ms;
             f.lineAtATime = true;
         }},
        {"a gap alone", [](Faults& f) { f.chunkGap = 15ms; }},
        {"shapes",
         [](Faults& f) {
             f.omitMcuId = true;
             f.upperCaseEcho = true;
             f.nulAt = 0;
         }},
        {"noise",
         [](Faults& f) {
             // The explicit length keeps the leading NUL byte. Backslash, 0x01 and 0xff also go
             // through the escaping.
             f.noiseBefore = std::string("\0\x01 \\\xff", 5);
             f.noiseAfter = "\r\n\t!";
             f.babble = true;
             f.babbleText = "a b\\c";
         }},
        {"babble, usual text", [](Faults& f) { f.babble = true; }},
        {"line",
         [](Faults& f) {
             f.baud = 9600;
             f.hangUpAfter = 4;
             f.replugAfter = 250ms;
         }},
        {"forgetting",
         [](Faults& f) {
             // Each pair holds an address character ('2' for a WWAN profile, 'w' for Wi-Fi) and a
             // field keyword.
             f.forgetOnCommit = {{'2', "apn"}, {'w', "pw_type"}};
         }},
    };
    for (const Case& c : cases) {
        Faults faults;
        c.change(faults);
        const std::vector<std::string> args = faultArguments(faults);
        SCOPED_TRACE(std::string(c.name) + ": " + joined(args));
        SimOptions parsed;
        const ParseResult r = parseSimOptions(args, parsed);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(parsed.config.faults == faults);
        EXPECT_EQ(parsed.config.initial, DeviceState{});
    }
    // A default Faults produces no arguments at all.
    EXPECT_TRUE(faultArguments({}).empty());
}

// Like the faults test, in the other direction: the device values must read back equal, and the
// faults must stay default.
TEST(SimArguments, DeviceValuesRoundTripThroughTheOptions) {
    struct Case {
        const char* name;
        std::function<void(DeviceState&)> change;
    };
    const Case cases[] = {
        {"factory", [](DeviceState&) {}},
        {"identity",
         [](DeviceState& s) {
             s.version = "2.1 beta";
             // An empty MCU id and a serial that looks like an option must both survive parsing as
             // values.
             s.mcuId = "";
             s.serial = "--serial";
         }},
        {"every profile",
         [](DeviceState& s) {
             for (std::size_t i = 0; i < 4; ++i) {
                 const std::string n = std::to_string(i + 1);
                 // The password ends in a space, which must not be trimmed on the way back.
                 s.wwan[i] = {"apn " + n, "user" + n, "pw " + n + " ", "2", "1"};
             }
             s.wifi = {"Plant WLAN", "2", "1", "phrase with spaces"};
         }},
        {"emptied factory values",
         [](DeviceState& s) {
             // Blanking values that differ from the factory defaults must still be listed, or the
             // parser would restore the defaults.
             s.wwan[2].auth = "";
             s.wifi.sec = "";
         }},
        {"awkward bytes",
         [](DeviceState& s) {
             // A literal backslash followed by "x20" must come back as those four characters, not
             // as a decoded space.
             s.wwan[0].apn = "a\\x20b";
             s.wifi.pw = "\t\xe4";
         }},
    };
    for (const Case& c : cases) {
        DeviceState state;
        c.change(state);
        const std::vector<std::string> args = stateArguments(state);
        SCOPED_TRACE(std::string(c.name) + ": " + joined(args));
        SimOptions parsed;
        const ParseResult r = parseSimOptions(args, parsed);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(parsed.config.initial, state);
        EXPECT_TRUE(parsed.config.faults == Faults{});
    }
    // Only what differs from the factory is listed.
    DeviceState one;
    one.wwan[3].user = "op";
    // The identity options are listed here even at their factory values. Only the changed field
    // follows: wwan[3] is written with address "4".
    EXPECT_EQ(stateArguments(one),
              (std::vector<std::string>{"--fw-version", "1.0.0", "--mcuid", "0001", "--serial",
                                        "SIM0001", "--init", "4 user op"}));
}

// Encoding all 256 byte values must produce text without spaces, so that it can stand as one word
// of a space-separated line, and decoding must restore every byte.
TEST(SimArguments, EscapesRoundTripEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string text = encodeEscapes(all);
    EXPECT_EQ(text.find(' '), std::string::npos);
    std::string back;
    ASSERT_TRUE(decodeEscapes(text, back));
    EXPECT_EQ(back, all);
    // Space becomes \x20 and carriage return becomes \r.
    EXPECT_EQ(encodeEscapes("set 1 apn\r"), "set\\x201\\x20apn\\r");
}

// Joining and splitting must keep empty words and empty lists.
TEST(SimArguments, ControlWordsKeepEmptyWordsAndRefuseBadEscapes) {
    const std::vector<std::vector<std::string>> lists = {
        {}, {""}, {"", ""}, {"ver\r", "set 1 apn a b\r"}, {"a\\b", "", "c"},
    };
    for (const auto& words : lists) {
        const std::string line = joinControlWords(words);
        SCOPED_TRACE("[" + line + "]");
        // Starts non-empty to show that splitting replaces the contents of the list instead of
        // appending to it.
        std::vector<std::string> back = {"stale"};
        ASSERT_TRUE(splitControlWords(line, back));
        EXPECT_EQ(back, words);
    }
    // A text without a leading space, an unknown escape, a hex escape with one digit and a
    // trailing backslash must all be refused.
    for (const char* bad : {"x", " \\q", " \\x4", " a\\"}) {
        SCOPED_TRACE(bad);
        std::vector<std::string> words;
        EXPECT_FALSE(splitControlWords(bad, words));
    }
}

}  // namespace
}  // namespace kvu::sim
