/*
 * Runs the real kvu-sim program through SimProcess and checks it from outside. PtyClient talks to
 * the pseudo-terminal through the link path, and the control channel runs over stdin or a loopback
 * TCP connection. Each test must read the "kvu-sim: serving /dev/..." start line before it opens
 * the link, since that line tells the link is in place. The tests cover state kept across
 * restarts, fields forgotten at a commit, the transcript file, control requests, the end of the
 * control channel, a failed start and exit status 2 for bad options. Each test works in its own
 * temporary directory and removes it at the end.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/device_state.h"
#include "sim/sim_arguments.h"
#include "sim/sim_options.h"
#include "sim/state_file.h"
#include "tests/sim/pty_client.h"
#include "tests/sim/sim_process.h"

namespace {

using namespace std::chrono_literals;
using kvu::sim::test::PtyClient;
using kvu::sim::test::SimProcess;

// The process id in the name keeps parallel runs apart. remove_all first clears anything left by
// an earlier run with the same id.
std::filesystem::path freshDir(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kvu-sim-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Both runs use the same arguments. What the first run commits with "fw" must come back from the
// state file in the second run.
TEST(SimProgram, ServesALinkAndKeepsCommittedValuesAcrossRestarts) {
    const auto dir = freshDir("program");
    const std::string link = (dir / "ttyKVU").string();
    const std::string state = (dir / "kvu.state").string();
    const std::vector<std::string> args = {"--link",   link,   "--state", state,
                                           "--serial", "KV77", "--init",  "1 apn boot apn"};
    {
        SimProcess sim;
        ASSERT_TRUE(sim.start(args));
        const std::string first = sim.readLine();
        ASSERT_TRUE(first.starts_with("kvu-sim: serving /dev/")) << first;
        // "kvu-sim: serving " is 17 characters long, so substr(17) is the device path, and the
        // link must point to it.
        EXPECT_EQ(std::filesystem::read_symlink(link).string(), first.substr(17));

        PtyClient client;
        std::string error;
        ASSERT_TRUE(client.open(link, error)) << error;
        EXPECT_EQ(client.exchange("serial\r"), "SERIAL KV77\r\n");
        // The reply ends with the empty Wi-Fi password line, passed as its last line. Profile 1's
        // APN comes from --init.
        const std::string all = client.exchange("get\r", "GET w pw \r\n");
        EXPECT_TRUE(all.starts_with("GET 1 apn boot apn\r\n")) << all;
        EXPECT_EQ(client.exchange("set 2 apn saved\r"), "set 2 apn saved\r\n");
        EXPECT_EQ(client.exchange("fw\r"), "FW OK\r\n");
        // SIGTERM must end the program with status 0 and remove the link.
        const int status = sim.terminate();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_FALSE(std::filesystem::is_symlink(link));
    }
    {
        SimProcess sim;
        ASSERT_TRUE(sim.start(args));
        ASSERT_TRUE(sim.readLine().starts_with("kvu-sim: serving "));
        PtyClient client;
        std::string error;
        ASSERT_TRUE(client.open(link, error)) << error;
        const std::string all = client.exchange("get\r", "GET w pw \r\n");
        // "saved" came from the state file, since the arguments never set it.
        EXPECT_NE(all.find("GET 2 apn saved\r\n"), std::string::npos) << all;
    }
    std::filesystem::remove_all(dir);
}

// The whole reply to "get": its 24 lines.
std::string readAll(PtyClient& client) {
    if (!client.send("get\r")) {
        return {};
    }
    return client.readUntil(
        [](const std::string& text) {
            std::size_t lines = 0;
            // Counts each "\r\n" once, searching on from just past the previous one.
            for (std::size_t at = text.find("\r\n"); at != std::string::npos;
                 at = text.find("\r\n", at + 2)) {
                ++lines;
            }
            return lines == 24;
        },
        3s);
}

// The appended "\r\n" ends the value, so "GET w pw " matches only an empty password and "GET 2 apn
// boot" does not match a longer value.
bool holds(const std::string& reply, const std::string& line) {
    return reply.find(line + "\r\n") != std::string::npos;
}

TEST(SimProgram, ForgetsTheNamedFieldsAtTheCommitAndSavesWhatWasCommitted) {
    const auto dir = freshDir("forget");
    const std::string link = (dir / "ttyKVU").string();
    const std::string state = (dir / "kvu.state").string();
    SimProcess sim;
    // The field to forget is given once as a separate argument and once in the "=" form, so both
    // spellings are parsed.
    ASSERT_TRUE(sim.start({"--link", link, "--state", state, "--init", "2 apn boot",
                           "--forget-on-commit", "2 apn", "--forget-on-commit=w pw"}));
    ASSERT_TRUE(sim.readLine().starts_with("kvu-sim: serving ")) << "no start line";
    PtyClient client;
    std::string error;
    ASSERT_TRUE(client.open(link, error)) << error;

    for (const char* line :
         {"set 2 apn new\r", "set 2 user kept\r", "set w pw secret\r", "set w ssid net\r"}) {
        // A successful set is echoed back as sent, with "\n" added.
        EXPECT_EQ(client.exchange(line), std::string(line) + "\n");
    }
    std::string all = readAll(client);
    EXPECT_TRUE(holds(all, "GET 2 apn new")) << all;
    EXPECT_TRUE(holds(all, "GET w pw secret")) << all;

    // At the commit the named fields go back to their previous committed values, "boot" from
    // --init and an empty password. The other fields keep what was set.
    EXPECT_EQ(client.exchange("fw\r"), "FW OK\r\n");
    all = readAll(client);
    EXPECT_TRUE(holds(all, "GET 2 apn boot")) << all;
    EXPECT_TRUE(holds(all, "GET w pw ")) << all;
    EXPECT_TRUE(holds(all, "GET 2 user kept")) << all;
    EXPECT_TRUE(holds(all, "GET w ssid net")) << all;

    // A second commit keeps what the first one stored, forgotten fields included.
    EXPECT_EQ(client.exchange("set 2 apn again\r"), "set 2 apn again\r\n");
    // The forgotten field reverts again, because the commit stores the committed values, not the
    // working ones.
    EXPECT_EQ(client.exchange("fw\r"), "FW OK\r\n");
    all = readAll(client);
    EXPECT_TRUE(holds(all, "GET 2 apn boot")) << all;
    EXPECT_TRUE(holds(all, "GET 2 user kept")) << all;

    // The state file holds exactly the committed values, with the forgotten fields at their old
    // values.
    kvu::sim::DeviceState saved;
    bool found = false;
    ASSERT_TRUE(kvu::sim::loadStateFile(state, saved, found, error)) << error;
    EXPECT_TRUE(found);
    EXPECT_EQ(saved.wwan[1].apn, "boot");
    EXPECT_EQ(saved.wwan[1].user, "kept");
    EXPECT_EQ(saved.wifi.pw, "");
    EXPECT_EQ(saved.wifi.ssid, "net");
    std::filesystem::remove_all(dir);
}

// Reads the whole file in binary mode, so line endings stay as written.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The transcript file already exists. Its first line must survive, so the program appends to the
// file.
TEST(SimProgram, TranscriptAppendsEveryLineAsItArrivesRefusedOnesToo) {
    const auto dir = freshDir("transcript");
    const std::string link = (dir / "ttyKVU").string();
    const std::string transcript = (dir / "wire.txt").string();
    { std::ofstream(transcript) << "earlier run\n"; }
    SimProcess sim;
    // "--error-match set 3" makes the program answer ERROR to any "set 3" command.
    ASSERT_TRUE(sim.start({"--link", link, "--transcript", transcript, "--error-match", "set 3"}));
    ASSERT_TRUE(sim.readLine().starts_with("kvu-sim: serving "));
    EXPECT_EQ(fileText(transcript), "earlier run\n");
    PtyClient client;
    std::string error;
    ASSERT_TRUE(client.open(link, error)) << error;
    EXPECT_EQ(client.exchange("ver\r", "0001\r\n"), "VER 1.0.0\r\nMCUID 0001\r\n");
    EXPECT_EQ(client.exchange("set 3 apn no\r"), "ERROR\r\n");
    // Read before the process ends: each line is on disk once its reply is.
    EXPECT_EQ(client.exchange("set 1 apn a b\r"), "set 1 apn a b\r\n");
    // Lines are recorded without their "\r", and the refused "set 3" line is among them.
    EXPECT_EQ(fileText(transcript), "earlier run\nver\nset 3 apn no\nset 1 apn a b\n");
    // An unknown command goes in too.
    EXPECT_EQ(client.exchange("nonsense\r"), "ERROR\r\n");
    EXPECT_TRUE(fileText(transcript).ends_with("\nnonsense\n"));
    std::filesystem::remove_all(dir);
}

// The answer to one control request: the next line that is not a notice.
std::string request(SimProcess& sim, const std::string& line) {
    if (!sim.writeLine(line)) {
        return "(not sent)";
    }
    for (std::string answer = sim.readLine();; answer = sim.readLine()) {
        if (!answer.starts_with("kvu-sim: ")) {
            return answer;
        }
    }
}

// The words after "ok", or one word "(failed: ...)" for any other answer.
std::vector<std::string> okWords(const std::string& answer) {
    std::vector<std::string> words;
    if (!answer.starts_with("ok") || !kvu::sim::splitControlWords(answer.substr(2), words)) {
        return {"(failed: " + answer + ")"};
    }
    return words;
}

// The "state" and "committed" answers are kvu-sim options, so parsing them gives back a
// DeviceState. EXPECT is used because this returns a value.
kvu::sim::DeviceState stateFrom(const std::string& answer) {
    kvu::sim::SimOptions options;
    const kvu::sim::ParseResult r = kvu::sim::parseSimOptions(okWords(answer), options);
    EXPECT_TRUE(r.ok) << answer << ": " << r.error;
    return options.config.initial;
}

// Drives the device through control requests while a PtyClient talks to it, checking the received
// commands, the working and committed values, faults changed at run time, and unplugging.
TEST(SimProgram, ControlRequestsOnStdinDriveTheRunningDevice) {
    const auto dir = freshDir("control");
    const std::string link = (dir / "ttyKVU").string();
    SimProcess sim;
    ASSERT_TRUE(sim.start(
        {"--link", link, "--control-stdin", "--serial", "KV9", "--init", "1 apn first"}, true));
    const std::string first = sim.readLine();
    ASSERT_TRUE(first.starts_with("kvu-sim: serving /dev/")) << first;
    const std::string line = first.substr(17);
    EXPECT_EQ(request(sim, "path"), "ok " + line);

    PtyClient client;
    std::string error;
    ASSERT_TRUE(client.open(link, error)) << error;
    EXPECT_EQ(client.exchange("set 1 apn second one\r"), "set 1 apn second one\r\n");
    EXPECT_EQ(client.exchange("set 2 user op\r"), "set 2 user op\r\n");
    EXPECT_EQ(client.exchange("fw\r"), "FW OK\r\n");
    EXPECT_EQ(client.exchange("set 2 user later\r"), "set 2 user later\r\n");

    // Commands come back in order with their "\r" still on them.
    EXPECT_EQ(okWords(request(sim, "received")),
              (std::vector<std::string>{"set 1 apn second one\r", "set 2 user op\r", "fw\r",
                                        "set 2 user later\r"}));
    EXPECT_EQ(request(sim, "count"), "ok 4");
    const kvu::sim::DeviceState working = stateFrom(request(sim, "state"));
    EXPECT_EQ(working.serial, "KV9");
    EXPECT_EQ(working.wwan[0].apn, "second one");
    EXPECT_EQ(working.wwan[1].user, "later");
    // The committed user is "op", since "later" was set after the "fw" commit.
    const kvu::sim::DeviceState committed = stateFrom(request(sim, "committed"));
    EXPECT_EQ(committed.wwan[0].apn, "second one");
    EXPECT_EQ(committed.wwan[1].user, "op");

    // New faults replace the old ones at once and read back as options.
    EXPECT_EQ(request(sim, "set-faults --error-match set\\x203 --delay-regex ^fw"), "ok");
    EXPECT_EQ(okWords(request(sim, "faults")),
              (std::vector<std::string>{"--error-match", "set 3", "--delay-regex", "^fw"}));
    EXPECT_EQ(client.exchange("set 3 apn x\r"), "ERROR\r\n");
    EXPECT_EQ(client.exchange("set 4 apn x\r"), "set 4 apn x\r\n");
    // "set-faults" with no options clears all faults.
    EXPECT_EQ(request(sim, "set-faults"), "ok");
    EXPECT_EQ(client.exchange("set 3 apn x\r"), "set 3 apn x\r\n");
    EXPECT_EQ(request(sim, "clear-received"), "ok");
    EXPECT_EQ(request(sim, "received"), "ok");
    // The count is 4 earlier commands plus 3 "set" commands. clear-received empties the list but
    // leaves the count.
    EXPECT_EQ(request(sim, "count"), "ok 7");  // fault counts still run from the start

    // Values changed elsewhere: both the working and the committed ones, and "get" answers them.
    EXPECT_EQ(request(sim, "set-state --serial KV10 --init 2\\x20apn\\x20moved"), "ok");
    EXPECT_EQ(stateFrom(request(sim, "state")).wwan[1].apn, "moved");
    EXPECT_EQ(stateFrom(request(sim, "committed")).serial, "KV10");
    EXPECT_EQ(client.exchange("serial\r"), "SERIAL KV10\r\n");
    EXPECT_EQ(request(sim, "clear-received"), "ok");

    // Unplugging: the notice comes before the answer, the host sees the hang-up.
    ASSERT_TRUE(sim.writeLine("unplug"));
    EXPECT_EQ(sim.readLine(), "kvu-sim: unplugged");
    EXPECT_EQ(sim.readLine(), "ok");
    EXPECT_TRUE(client.waitForHangUp(2s));
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(request(sim, "path"), "ok ");
    ASSERT_TRUE(sim.writeLine("replug"));
    const std::string serving = sim.readLine();
    ASSERT_TRUE(serving.starts_with("kvu-sim: serving /dev/")) << serving;
    // After replug the link exists again, pointing to the path in the new serving notice.
    EXPECT_EQ(sim.readLine(), "ok " + serving.substr(17));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), serving.substr(17));

    // Refused requests change nothing and leave the channel working.
    const std::vector<std::string> refused = {"set-faults --link /tmp/elsewhere",
                                              "set-faults --error-regex (",
                                              "set-faults --bogus",
                                              "set-state --silent",
                                              "count 3",
                                              "state \\q",
                                              "bogus"};
    for (const std::string& r : refused) {
        SCOPED_TRACE(r);
        EXPECT_TRUE(request(sim, r).starts_with("error ")) << r;
    }
    // Faults were cleared above, and the refused set-faults requests did not change them.
    EXPECT_EQ(request(sim, "faults"), "ok");

    // quit must end the program with status 0 and remove the link.
    EXPECT_EQ(request(sim, "quit"), "ok");
    const int status = sim.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    std::filesystem::remove_all(dir);
}

// The test's end of a --control-connect connection: listens on 127.0.0.1, takes one connection.
class ControlListener {
  public:
    // Binding to port 0 lets the system pick a free port, which getsockname then reads. If any
    // step fails, port_ stays 0 and listening() reports false.
    ControlListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~ControlListener() {
        close();
        if (listener_ >= 0) {
            ::close(listener_);
        }
    }
    ControlListener(const ControlListener&) = delete;
    ControlListener& operator=(const ControlListener&) = delete;

    bool listening() const { return port_ != 0; }
    std::string port() const { return std::to_string(port_); }
    // Waits at most 5 seconds for the program to connect.
    bool accept() {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 5000) != 1) {
            return false;
        }
        control_ = ::accept(listener_, nullptr, nullptr);
        return control_ >= 0;
    }
    // The next line without its newline; empty at the end of the connection.
    std::string readLine() {
        // Each byte gets its own 5-second wait. A timeout or the peer closing ends the line early.
        std::string line;
        char c = 0;
        pollfd in{control_, POLLIN, 0};
        while (::poll(&in, 1, 5000) == 1 && ::read(control_, &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    bool writeLine(const std::string& line) {
        const std::string bytes = line + "\n";
        return ::write(control_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    // Closing the connection is how a test ends the control channel, and with it the program.
    void close() {
        if (control_ >= 0) {
            ::close(control_);
            control_ = -1;
        }
    }

  private:
    int listener_ = -1;
    int control_ = -1;
    unsigned port_ = 0;
};

// The controller going away ends the program, on stdin and on a control connection alike.
TEST(SimProgram, TheEndOfTheControlChannelEndsTheProgram) {
    {
        // End-of-file on stdin must end the program with status 0.
        SimProcess sim;
        ASSERT_TRUE(sim.start({"--control-stdin"}, true));
        ASSERT_TRUE(sim.readLine().starts_with("kvu-sim: serving "));
        sim.closeInput();
        const int status = sim.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    ControlListener listener;
    ASSERT_TRUE(listener.listening());
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--control-connect", listener.port(), "--serial", "KV-NET"}));
    ASSERT_TRUE(listener.accept());
    const std::string serving = listener.readLine();
    EXPECT_TRUE(serving.starts_with("kvu-sim: serving /dev/")) << serving;
    // The serving notice goes both to the control connection and to stdout.
    EXPECT_EQ(sim.readLine(), serving);  // stdout has it too
    ASSERT_TRUE(listener.writeLine("state"));
    EXPECT_EQ(stateFrom(listener.readLine()).serial, "KV-NET");
    // Closing the connection must end the program with status 0.
    listener.close();
    const int status = sim.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A controller in another process sees why the device did not start before the connection ends.
TEST(SimProgram, AFailedStartIsToldOnTheControlConnection) {
    const auto dir = freshDir("control-fail");
    // A regular file sits at the link path, which the program must refuse.
    const std::string file = (dir / "not-a-link").string();
    { std::ofstream(file) << "a file\n"; }
    ControlListener listener;
    ASSERT_TRUE(listener.listening());
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--control-connect", listener.port(), "--link", file}));
    ASSERT_TRUE(listener.accept());
    // The notice must name the file.
    const std::string told = listener.readLine();
    EXPECT_TRUE(told.starts_with("kvu-sim: ")) << told;
    EXPECT_NE(told.find(file), std::string::npos) << told;
    EXPECT_EQ(listener.readLine(), "");  // and the connection ends
    const int status = sim.wait();
    // A failed start exits with status 1, unlike bad options, which exit with 2.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::filesystem::remove_all(dir);
}

TEST(SimProgram, ReportsBadOptionsWithStatusTwo) {
    const auto dir = freshDir("bad");
    const std::string link = (dir / "ttyKVU").string();
    const std::string sys = (dir / "sys").string();
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // Each case must exit with status 2 before printing a serving line. "bad regex, missing value"
    // has two faults at once, and 65536 is one above the highest port.
    const std::vector<Case> cases = {
        {"bad regex, missing value", {"--error-regex", "(", "--delay"}},
        {"no such address", {"--forget-on-commit", "9 apn"}},
        {"no such keyword", {"--forget-on-commit", "w passphrase"}},
        {"address alone", {"--forget-on-commit", "2"}},
        {"value given", {"--forget-on-commit", "2 apn x"}},
        {"sysfs without link", {"--usb-sysfs", sys}},
        {"path without sysfs", {"--link", link, "--usb-path", "1-1.2"}},
        {"path without hub", {"--link", link, "--usb-sysfs", sys, "--usb-path", "1-1"}},
        {"port zero", {"--control-connect", "0"}},
        {"port too high", {"--control-connect", "65536"}},
        {"two control channels", {"--control-stdin", "--control-connect", "4000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimProcess sim;
        ASSERT_TRUE(sim.start(c.args));
        EXPECT_EQ(sim.readLine(), "");
        // The program has already exited, so SIGTERM has no effect and the wait returns its own
        // exit status.
        const int status = sim.terminate();
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
    // No case creates the sysfs directory.
    EXPECT_FALSE(std::filesystem::exists(sys));
    std::filesystem::remove_all(dir);
}

}  // namespace
