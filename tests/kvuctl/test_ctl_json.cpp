// --json for scripts: one document for every command, also where the run stops before any
// device, with the keys programs use; watch write's lines carry the time. The schema check
// (kvuctl_json_schema) validates each of these outputs as well.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <signal.h>

#include "tests/kvuctl/ctl_harness.h"

namespace kvu::ctl::test {
namespace {

const FieldValues kDevice = {{'1', "apn", "internet"}, {'1', "auth", "2"}, {'w', "ssid", "Site"}};

// One row per kvuctl run. Whatever the outcome, the run's stdout must parse as one JSON object,
// and that object's status, exitStatus, command, device count and error must match the row.
struct JsonCase {
    const char* name;
    bool device;                    // one simulator, listed for discovery
    std::vector<std::string> args;  // "{port}" becomes its port
    int status;
    const char* command;  // nullptr: null, the command line was not understood
    // The expected length of the "devices" array: 0 when the run stops before reaching any device.
    int devices;
    std::string error;  // in "error"; empty: no "error" key
};

std::ostream& operator<<(std::ostream& os, const JsonCase& c) {
    return os << c.name;
}

class CtlJsonDocument : public ::testing::TestWithParam<JsonCase> {};

TEST_P(CtlJsonDocument, EveryRunPrintsOneDocument) {
    const JsonCase& c = GetParam();
    Bench bench(std::string("json-") + c.name);
    Sim sim;
    if (c.device) {
        // The extra last argument is given here and in the watch test, the runs that find the
        // simulator by discovery rather than by -p.
        ASSERT_TRUE(sim.start(bench, "ttyACM0", "KVJ001", initArgs(kDevice), "1-1.1"));
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
        // "{port}" is replaced only when it is a whole argument. Rows without a device never use
        // it, since sim.port() would then name no running simulator.
        args.push_back(a == "{port}" ? sim.port() : a);
    }
    const CtlResult r = runCtl(bench, args);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    QJsonParseError parse{};
    const QJsonObject doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &parse).object();
    // Asserting the parse first means output that is not JSON fails once, with the raw text shown,
    // instead of every key check below failing on an empty object.
    ASSERT_EQ(parse.error, QJsonParseError::NoError) << r.out;
    EXPECT_EQ(doc.value("schemaVersion").toInt(), 1) << r.out;
    // The -1 default keeps a missing key from reading as 0 and passing the rows that expect
    // success.
    EXPECT_EQ(doc.value("status").toInt(-1), c.status) << r.out;
    EXPECT_EQ(doc.value("exitStatus").toInt(-1), c.status) << r.out;
    if (c.command == nullptr) {
        // The unknown_option row expects null here: with "--bogus" the command line is not
        // understood, so no command is named.
        EXPECT_TRUE(doc.value("command").isNull()) << r.out;
    } else {
        EXPECT_EQ(doc.value("command").toString().toStdString(), c.command) << r.out;
    }
    EXPECT_EQ(doc.value("devices").toArray().size(), c.devices) << r.out;
    EXPECT_EQ(doc.contains("error"), !c.error.empty()) << r.out;
    // find("") returns 0, so for rows with no expected error this check always passes. Otherwise
    // the message must contain the row's text.
    EXPECT_NE(doc.value("error").toString().toStdString().find(c.error), std::string::npos)
        << r.out;
    // The message is on stderr as well, for a person.
    if (!c.error.empty()) {
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

// The rows cover three exit statuses: 0 for success, 2 for a command line that cannot run (an
// unknown option, erase without --yes, a missing file), and 3 when no attached device matches.
const JsonCase kDocs[] = {
    {"list_without_device", false, {"-j", "list"}, 3, "list", 0, "no KVU found"},
    {"show_without_device", false, {"--json", "show"}, 3, "show", 0, "no KVU found"},
    {"unknown_option", false, {"-j", "--bogus", "list"}, 2, nullptr, 0, "--bogus"},
    {"bad_combination", true, {"-j", "-p", "{port}", "erase"}, 2, "erase", 0, "add --yes"},
    {"missing_file",
     true,
     {"-j", "-p", "{port}", "write", "missing.all"},
     2,
     "write",
     0,
     "missing.all: no such file"},
    {"serial_not_attached",
     true,
     {"-j", "-s", "NOPE", "show"},
     3,
     "show",
     0,
     "no attached KVU has the serial NOPE"},
    {"list", true, {"-j", "list"}, 0, "list", 1, {}},
    {"show", true, {"-j", "-p", "{port}", "show"}, 0, "show", 1, {}},
};

// Each row's name becomes its test name, so a failure reads as, for example,
// Rows/CtlJsonDocument.EveryRunPrintsOneDocument/missing_file.
INSTANTIATE_TEST_SUITE_P(Rows, CtlJsonDocument, ::testing::ValuesIn(kDocs),
                         [](const ::testing::TestParamInfo<JsonCase>& info) {
                             return std::string(info.param.name);
                         });

// Runs show and then diff against the same simulator, checking the program-facing key names rather
// than the field labels meant for a person.
TEST(CtlJsonKeys, ProfilesAndDifferencesUseProgramKeys) {
    Bench bench("json-keys");
    Sim sim;
    ASSERT_TRUE(sim.start(bench, "ttyACM0", "KVJ002", initArgs(kDevice)));
    const CtlResult shown = runCtl(bench, {"-j", "-p", sim.port(), "show"});
    ASSERT_EQ(shown.status, 0) << shown.out << shown.err;
    const QJsonObject device = QJsonDocument::fromJson(QByteArray::fromStdString(shown.out))
                                   .object()
                                   .value("devices")
                                   .toArray()
                                   .at(0)
                                   .toObject();
    const QJsonObject profiles = device.value("profiles").toObject();
    // QJsonObject::keys returns keys in sorted order, so each expected list is alphabetical rather
    // than in the order the device reports its fields.
    EXPECT_EQ(profiles.keys(), (QStringList{"wifi", "wwan1", "wwan2", "wwan3", "wwan4"}));
    EXPECT_EQ(profiles.value("wwan1").toObject().keys(),
              (QStringList{"apn", "authType", "password", "pdpType", "user"}));
    EXPECT_EQ(profiles.value("wwan1").toObject().value("apn").toString(), "internet");
    // authType comes out as the string "2", the device's raw value, not as a number.
    EXPECT_EQ(profiles.value("wwan1").toObject().value("authType").toString(), "2");
    EXPECT_EQ(profiles.value("wifi").toObject().keys(),
              (QStringList{"keyFormat", "passphrase", "security", "ssid"}));
    EXPECT_EQ(profiles.value("wifi").toObject().value("ssid").toString(), "Site");

    const std::string file =
        bench.write("f.all", presetText({{'1', "apn", "other"}, {'1', "auth", "2"}}));
    const CtlResult diff = runCtl(bench, {"-j", "-p", sim.port(), "diff", file});
    // diff exits 1 when the file and the device differ.
    EXPECT_EQ(diff.status, 1) << diff.out << diff.err;
    const QJsonArray differences = QJsonDocument::fromJson(QByteArray::fromStdString(diff.out))
                                       .object()
                                       .value("devices")
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value("differences")
                                       .toArray();
    // Only the APN differs: the file's auth 2 matches the device, so exactly one difference is
    // expected.
    ASSERT_EQ(differences.size(), 1) << diff.out;
    EXPECT_EQ(differences.at(0).toObject(), (QJsonObject{{"group", "wwan1"},
                                                         {"key", "apn"},
                                                         {"field", "WWAN1 APN"},
                                                         {"file", "other"},
                                                         {"device", "internet"}}));
}

TEST(CtlJsonWatch, EachLineHasTheSchemaAndTheTime) {
    Bench bench("json-watch");
    const std::string file = bench.write("station.all", presetText({{'1', "apn", "station"}}));
    Sim sim;
    ASSERT_TRUE(sim.start(bench, "ttyACM0", "KVJ003", {}, "1-1.1"));
    CtlProcess ctl;
    // The lower bound is set one second before the run starts, which gives slack when the time
    // stamp is compared.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(ctl.start(bench, {"-j", "--report", "station.jsonl", "watch", "write", file}));
    // Waiting for the first complete line, the one device's result, before interrupting. After
    // SIGINT, watch must still exit with status 0.
    ASSERT_TRUE(ctl.waitForOut("\n", 20s)) << ctl.out() << ctl.err();
    ASSERT_TRUE(ctl.signal(SIGINT));
    const CtlResult r = ctl.finish(30s);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> lines = splitLines(r.out);
    // With one simulator attached, exactly one result line is expected.
    ASSERT_EQ(lines.size(), 1u) << r.out;
    const QJsonObject line = QJsonDocument::fromJson(QByteArray::fromStdString(lines[0])).object();
    EXPECT_EQ(line.value("schemaVersion").toInt(), 1) << lines[0];
    EXPECT_EQ(line.value("command").toString(), "watch write") << lines[0];
    EXPECT_EQ(line.value("serial").toString(), "KVJ003") << lines[0];
    EXPECT_EQ(line.value("outcome").toString(), "ok") << lines[0];
    // An absent or malformed "time" string gives an invalid QDateTime, which the next check
    // rejects.
    const QDateTime time = QDateTime::fromString(line.value("time").toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(time.isValid()) << lines[0];
    EXPECT_GE(time, before) << lines[0];
    EXPECT_LE(time, QDateTime::currentDateTimeUtc()) << lines[0];
    // The report file is parsed as one JSON object, so it must hold just the single record for
    // KVJ003.
    const QJsonObject record =
        QJsonDocument::fromJson(QByteArray::fromStdString(bench.read("station.jsonl"))).object();
    EXPECT_EQ(record.value("schemaVersion").toInt(), 1) << bench.read("station.jsonl");
}

}  // namespace
}  // namespace kvu::ctl::test
