// kvuctl's log: in the user's state folder (or --log-file), never in the folder it runs in, its
// own name on the warning when it cannot be opened, and every device thread's line labelled
// with the device's port and serial.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "tests/kvuctl/ctl_harness.h"

namespace kvu::ctl::test {
namespace {

namespace fs = std::filesystem;

std::string expand(const std::string& text, const Bench& bench, const Sim& sim) {
    std::string out = text;
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{dir}", bench.dir.string()},
          {"{port}", sim.port()}}) {
        for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at)) {
            out.replace(at, key.size(), value);
            at += value.size();
        }
    }
    return out;
}

struct LogCase {
    const char* name;
    std::vector<std::string> env;   // "{dir}" is the bench's folder
    std::vector<std::string> args;  // before the command; "{dir}", "{port}" expanded
    std::string log;                // where the log must be, below the bench; none when empty
    std::vector<std::string> err;   // each on stderr ("{port}" expanded)
    bool needsPermissions = false;  // root writes into a read-only folder anyway
};

std::ostream& operator<<(std::ostream& os, const LogCase& c) {
    return os << c.name;
}

class CtlLogPlace : public ::testing::TestWithParam<LogCase> {};

TEST_P(CtlLogPlace, LogLandsWhereTheUserKeepsState) {
    const LogCase& c = GetParam();
    if (c.needsPermissions && ::geteuid() == 0) {
        GTEST_SKIP() << "running as root, which writes into a read-only folder anyway";
    }
    Bench bench(std::string("log-") + c.name);
    bench.write("blocker", "a file where a folder would be\n");
    fs::create_directory(bench.dir / "ro");
    fs::permissions(bench.dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    Sim sim;
    ASSERT_TRUE(sim.start(bench, "ttyACM0", "KVL001"));
    CtlStart how;
    for (const std::string& e : c.env) {
        how.env.push_back(expand(e, bench, sim));
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        args.push_back(expand(a, bench, sim));
    }
    args.insert(args.end(), {"-p", sim.port(), "list"});
    const CtlResult r = runCtl(bench, args, 30s, how);
    fs::permissions(bench.dir / "ro", fs::perms::owner_all);

    // The run does its work whether or not it has a log.
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("KVL001"), std::string::npos) << r.out;
    for (const std::string& text : c.err) {
        EXPECT_NE(r.err.find(expand(text, bench, sim)), std::string::npos) << text << "\n" << r.err;
    }
    EXPECT_EQ(r.err.find("KVUUtility:"), std::string::npos) << r.err;
    // Never the old place in the working folder, nor the window's log.
    EXPECT_FALSE(fs::exists(bench.dir / "kvuctl_log.txt"));
    EXPECT_FALSE(fs::exists(bench.dir / "Nalto_KVU_Utility_log.txt"));
    if (c.log.empty()) {
        EXPECT_FALSE(fs::exists(bench.dir / "state"));
        return;
    }
    const std::string log = bench.read(c.log);
    EXPECT_NE(log.find(std::string("kvuctl ") + KVU_PROJECT_VERSION + " start\r\n"),
              std::string::npos)
        << c.log << ":\n"
        << log;
    EXPECT_NE(log.find("[" + sim.port() + "] CKVUUtilityDlg::ComPortOpenProcess"),
              std::string::npos)
        << log;
}

const LogCase kPlaces[] = {
    {"state_home", {"XDG_STATE_HOME={dir}/xdg"}, {}, "xdg/kvu-utility/kvuctl.log", {}},
    {"home_without_state_home",
     {"XDG_STATE_HOME", "HOME={dir}/home"},
     {},
     "home/.local/state/kvu-utility/kvuctl.log",
     {}},
    // A relative XDG_STATE_HOME is invalid: the default below HOME stands.
    {"relative_state_home",
     {"XDG_STATE_HOME=relative", "HOME={dir}/home"},
     {},
     "home/.local/state/kvu-utility/kvuctl.log",
     {}},
    {"log_file_option", {}, {"--log-file", "{dir}/logs/mine.log"}, "logs/mine.log", {}},
    {"harness_default", {}, {}, "state/kvu-utility/kvuctl.log", {}},
    {"verbose_copy",
     {},
     {"-v"},
     "state/kvu-utility/kvuctl.log",
     {"kvuctl: [info] [{port}] CKVUUtilityDlg::ComPortOpenProcess"}},
    {"state_folder_is_a_file",
     {"XDG_STATE_HOME={dir}/blocker"},
     {},
     {},
     {"kvuctl: no log file {dir}/blocker/kvu-utility/kvuctl.log"}},
    {"read_only_folder",
     {},
     {"--log-file", "{dir}/ro/kvuctl.log"},
     {},
     {"kvuctl: no log file {dir}/ro/kvuctl.log"},
     true},
};

INSTANTIATE_TEST_SUITE_P(Rows, CtlLogPlace, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<LogCase>& info) {
                             return std::string(info.param.name);
                         });

// Two devices written side by side share one log: each device thread's line says which device.
// Chosen by serial, each port is asked who it is first; those lines name their port too.
TEST(CtlLogLabels, EveryDeviceLineNamesItsPortAndSerial) {
    Bench bench("log-labels");
    Sim a;
    Sim b;
    ASSERT_TRUE(a.start(bench, "ttyACM1", "KVA001", {}, "1-1.1"));
    ASSERT_TRUE(b.start(bench, "ttyACM2", "KVB002", {}, "1-1.2"));
    const std::string file = bench.write("f.all", presetText({{'1', "apn", "labelled"}}));
    const CtlResult r = runCtl(
        bench, {"--log", "DEBUG", "--serial", "KVA001", "--serial", "KVB002", "write", file});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    const std::string log = bench.log();
    const std::vector<std::string> lines = splitLines(log);
    // A message is one line, however many lines the reply in it had, and a line of the
    // device's exchanges names the device: the port, and the serial from the moment it is read.
    std::size_t exchanges = 0;
    for (const std::string& line : lines) {
        EXPECT_TRUE(line.starts_with("[20")) << "a line without its time stamp: " << line;
        if (line.find("SendData [") == std::string::npos &&
            line.find("RecvThread [") == std::string::npos &&
            line.find("QueryKvuVer") == std::string::npos) {
            continue;
        }
        ++exchanges;
        EXPECT_TRUE(line.find("[" + a.port()) != std::string::npos ||
                    line.find("[" + b.port()) != std::string::npos)
            << line;
    }
    EXPECT_GT(exchanges, 0u) << log;
    for (const Sim* sim : {&a, &b}) {
        const std::string device = "[" + sim->port() + " " + sim->serial() + "] ";
        for (const char* afterTheSerial :
             {"CKVUUtilityDlg::get_APN_WIFI_info", "CKVUUtilityDlg::SendData [get\\x0d]",
              "CKVUUtilityDlg::RecvThread [GET 1 apn"}) {
            EXPECT_NE(log.find(device + afterTheSerial), std::string::npos)
                << afterTheSerial << "\n"
                << log;
        }
    }
    for (const Sim* sim : {&a, &b}) {
        const std::string port = "[" + sim->port() + "] ";
        const std::string device = "[" + sim->port() + " " + sim->serial() + "] ";
        std::size_t opened = 0;
        std::size_t written = 0;
        for (const std::string& line : lines) {
            if (line.find("ComPortOpenProcess [" + sim->port() + "]") != std::string::npos) {
                ++opened;
                EXPECT_NE(line.find(port), std::string::npos) << line;
            }
            if (line.find(device + "Write WWAN 1 APN labelled") != std::string::npos ||
                line.find(device + "Verify Successfully") != std::string::npos) {
                ++written;
            }
        }
        EXPECT_EQ(opened, 1u) << log;
        EXPECT_EQ(written, 2u) << log;
    }
    // No line of the write goes unlabelled.
    for (const std::string& line : lines) {
        if (line.find("Write WWAN") != std::string::npos ||
            line.find("Write Successfully") != std::string::npos) {
            EXPECT_TRUE(line.find("[" + a.port() + " KVA001] ") != std::string::npos ||
                        line.find("[" + b.port() + " KVB002] ") != std::string::npos)
                << line;
        }
    }
}

}  // namespace
}  // namespace kvu::ctl::test
