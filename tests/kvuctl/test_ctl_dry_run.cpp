// write --dry-run reads each device and shows what a write would change and send, and sends
// neither a set line nor the commit; values the device would get other than the file holds are
// warned of, in a dry run and in a write alike.

#include <gtest/gtest.h>

#include "tests/kvuctl/ctl_harness.h"

namespace kvu::ctl::test {
namespace {

const FieldValues kDevice = {{'1', "apn", "internet"},  {'1', "user", "bob"},
                             {'1', "pw", "old-secret"}, {'1', "auth", "2"},
                             {'1', "pdp", "0"},         {'w', "ssid", "Site"}};
// WWAN1 whole, so that nothing is reset unless a row says so.
const std::string kWhole =
    "[WWAN1]\r\nAPN=other\r\nUSERNAME=bob\r\nPASSWORD=new-secret\r\nAUTHTYPE=2\r\nPDPTYPE=0\r\n";

struct DryCase {
    const char* name;
    std::string file;               // the preset's text
    std::vector<std::string> args;  // "{file}" is the preset's path; "-" reads it from stdin
    int status;
    std::vector<std::string> out;       // each on stdout
    std::vector<std::string> notOut;    // none of these on stdout
    bool sends = false;                 // a real write: set lines and the commit go out
    std::vector<std::string> err = {};  // each on stderr
    std::string report = {};            // in r.jsonl, when the row writes a report
};

std::ostream& operator<<(std::ostream& os, const DryCase& c) {
    return os << c.name;
}

class CtlDryRun : public ::testing::TestWithParam<DryCase> {};

TEST_P(CtlDryRun, ShowsAndSendsAsAsked) {
    const DryCase& c = GetParam();
    Bench bench(std::string("dry-") + c.name);
    Sim sim;
    ASSERT_TRUE(sim.start(bench, "ttyACM0", "KVD001", initArgs(kDevice)));
    const std::string file = bench.write("preset.all", c.file);
    std::vector<std::string> args = {"-p", sim.port()};
    CtlStart how;
    for (const std::string& a : c.args) {
        args.push_back(a == "{file}" ? file : a);
        if (a == "-") {
            how.input = file;
        }
    }
    const CtlResult r = runCtl(bench, args, 30s, how);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    for (const std::string& text : c.out) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n---\n" << r.out;
    }
    for (const std::string& text : c.notOut) {
        EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n---\n" << r.out;
    }
    for (const std::string& text : c.err) {
        EXPECT_NE(r.err.find(text), std::string::npos) << text << "\n---\n" << r.err;
    }
    if (!c.report.empty()) {
        EXPECT_NE(bench.read("r.jsonl").find(c.report), std::string::npos) << bench.read("r.jsonl");
    }
    // The transcript is what reached the device.
    EXPECT_FALSE(sim.linesFrom(0, "ver").empty());
    EXPECT_EQ(sim.setLines().empty(), !c.sends);
    EXPECT_EQ(sim.linesFrom(0, "fw").empty(), !c.sends);
    if (!c.sends) {
        EXPECT_EQ(sim.committedValue('1', "apn"), "(nothing committed)");
    }
}

const DryCase kCases[] = {
    {"changes",
     kWhole,
     {"--report", "r.jsonl", "write", "--dry-run", "{file}"},
     0,
     {"KVD001 on ", ": dry run, nothing sent: 2 field(s) would change",
      "    WWAN1 APN: device \"internet\", file \"other\"", "    WWAN1 password: (differs)",
      "    would send: set 1 apn other\n", "    would send: set 1 pw ********\n",
      "    would send: set w ssid Site\n", "    would send: fw\n"},
     {"new-secret", "old-secret", "warning:"},
     false,
     {},
     "\"operation\":\"write --dry-run\""},
    {"nothing_changes",
     "[WWAN1]\r\nAPN=internet\r\nUSERNAME=bob\r\nPASSWORD=old-secret\r\nAUTHTYPE=2\r\nPDPTYPE="
     "0\r\n",
     {"write", "-n", "{file}"},
     0,
     {": dry run, nothing sent: no field would change", "would send: set 1 apn internet\n"},
     {"warning:", "WWAN1 APN:"}},
    {"auth_out_of_range",
     "[WWAN1]\r\nAPN=other\r\nUSERNAME=bob\r\nPASSWORD=x\r\nAUTHTYPE=7\r\nPDPTYPE=0\r\n",
     {"write", "--dry-run", "{file}"},
     0,
     {"    warning: WWAN1 authentication: AUTHTYPE=7 in the file is sent as 1 (CHAP)\n",
      "would send: set 1 auth 1\n"},
     {}},
    // A section without some keys: the write resets them, it does not keep the device's.
    {"partial_group",
     "[WWAN1]\r\nAPN=other\r\n",
     {"write", "--dry-run", "{file}"},
     0,
     {"    warning: WWAN1 user name: USERNAME is not in the file, so the device gets \"\" (it "
      "holds \"bob\")\n",
      "    warning: WWAN1 password: PASSWORD is not in the file, so the device gets an empty "
      "value (it holds a hidden value)\n",
      "    warning: WWAN1 authentication: AUTHTYPE is not in the file, so the device gets 1 "
      "(CHAP) (it holds 2 (PAP))\n",
      "would send: set 1 user \n"},
     {"PDPTYPE is not in the file", "old-secret"}},
    {"from_stdin",
     "[WWAN1]\r\nAPN=piped\r\n",
     {"write", "--dry-run", "-"},
     0,
     {"WWAN1 APN: device \"internet\", file \"piped\"", "would send: set 1 apn piped\n"},
     {}},
    {"json",
     "[WWAN1]\r\nAPN=other\r\nAUTHTYPE=9\r\n",
     {"-j", "write", "--dry-run", "{file}"},
     0,
     {"\"wouldSend\": [", "\"set 1 apn other\"", "\"fw\"",
      "AUTHTYPE=9 in the file is sent as 1 (CHAP)"},
     {}},
    // A write names the same warnings, on stderr beside its result, and sends.
    {"write_warns",
     "[WWAN1]\r\nAPN=other\r\nUSERNAME=bob\r\nPASSWORD=x\r\nAUTHTYPE=5\r\nPDPTYPE=0\r\n",
     {"write", "{file}"},
     0,
     {": written and verified\n"},
     {"would send", "warning"},
     true,
     {"kvuctl: warning: KVD001 on ",
      ": WWAN1 authentication: AUTHTYPE=5 in the file is sent as 1 (CHAP)\n"}},
    {"write_report",
     kWhole,
     {"--report", "r.jsonl", "write", "{file}"},
     0,
     {": written and verified\n"},
     {},
     true,
     {},
     "\"operation\":\"write\""},
};

INSTANTIATE_TEST_SUITE_P(Rows, CtlDryRun, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DryCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kvu::ctl::test
