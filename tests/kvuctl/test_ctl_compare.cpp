// diff against a file, and a partial file that changes only its own sections on the wire.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include "tests/kvuctl/ctl_harness.h"

namespace kvu::ctl::test {
namespace {

// What the device holds before: every group set.
const FieldValues kDevice = {
    {'1', "apn", "old.one"},  {'1', "user", "ou1"},      {'1', "pw", "opw1"},
    {'1', "auth", "1"},       {'1', "pdp", "0"},         {'2', "apn", "old.two"},
    {'2', "user", "ou2"},     {'2', "pw", "opw2"},       {'2', "auth", "2"},
    {'2', "pdp", "1"},        {'3', "apn", "old.three"}, {'3', "user", "ou3"},
    {'3', "pw", "opw3"},      {'3', "auth", "0"},        {'3', "pdp", "2"},
    {'4', "apn", "old.four"}, {'4', "user", "ou4"},      {'4', "pw", "opw4"},
    {'4', "auth", "1"},       {'4', "pdp", "1"},         {'w', "ssid", "OldNet"},
    {'w', "sec", "1"},        {'w', "pw_type", "0"},     {'w', "pw", "old-passphrase"},
};

// Keeps one address's fields in their original order; group(kDevice, 'w') gives the four Wi-Fi
// fields.
FieldValues group(const FieldValues& values, char address) {
    FieldValues out;
    for (const FieldValue& v : values) {
        if (v.address == address) {
            out.push_back(v);
        }
    }
    return out;
}

// Concatenates a then b, keeping any duplicates.
FieldValues joined(const FieldValues& a, const FieldValues& b) {
    FieldValues out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Works on a copy and returns it. Every field matching address and key takes the new value, and
// with no match the values come back unchanged, since nothing is added.
FieldValues changed(FieldValues values, char address, const std::string& key,
                    const std::string& value) {
    for (FieldValue& v : values) {
        if (v.address == address && v.key == key) {
            v.value = value;
        }
    }
    return values;
}

// One sim started with every group serves all cases. Each case rewrites compare.all, runs diff,
// and checks stdout for lines that must appear and text that must not; status 0 means equal and 1
// means differs.
TEST(CtlDiff, EqualAndUnequalFilesAndNothingWritten) {
    Bench bench("diff");
    Sim sim;
    ASSERT_TRUE(sim.start(bench, "ttyKVU1", "KVD001", initArgs(kDevice)));
    const FieldValues wwan2AndWifi = joined(group(kDevice, '2'), group(kDevice, 'w'));
    struct Case {
        const char* name;
        FieldValues file;
        int status;
        std::vector<std::string> lines;  // expected in stdout
        std::vector<std::string> absent;
    };
    // In the third case the absent list shows that neither passphrase value is printed and that
    // equal fields, such as the APN, are not listed.
    const std::vector<Case> cases = {
        {"the whole device", kDevice, 0, {"KVD001 on " + sim.port() + ": equal to the file\n"}, {}},
        {"two of its groups", wwan2AndWifi, 0, {": equal to the file\n"}, {}},
        {"a text and a secret differ",
         changed(changed(wwan2AndWifi, '2', "user", "new-user"), 'w', "pw", "new-passphrase"),
         1,
         {"KVD001 on " + sim.port() + ": differs from the file\n",
          "    WWAN2 user name: device \"ou2\", file \"new-user\"\n",
          "    Wi-Fi passphrase: (differs)\n"},
         {"new-passphrase", "old-passphrase", "APN"}},
        // A group the file leaves out is not compared, however different it would be.
        {"an item of a list differs",
         changed(group(kDevice, '3'), '3', "pdp", "0"),
         1,
         {"    WWAN3 PDP type: device \"IPV4V6\", file \"IPV4\"\n"},
         {"WWAN1", "WWAN2", "Wi-Fi"}},
    };
    for (const Case& c : cases) {
        // Puts the case name into every failure message inside the loop.
        SCOPED_TRACE(c.name);
        const std::string file = bench.write("compare.all", presetText(c.file));
        // --port addresses the sim directly, so discovery is not involved.
        const CtlResult r = runCtl(bench, {"--port", sim.port(), "diff", file});
        ASSERT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        for (const std::string& line : c.lines) {
            EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n---\n" << r.out;
        }
        for (const std::string& text : c.absent) {
            EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n---\n" << r.out;
        }
    }

    // The same in JSON, for scripts: the status inside the document too, secrets without values.
    const std::string file = bench.write(
        "compare.all", presetText(changed(changed(wwan2AndWifi, '2', "user", "new-user"), 'w', "pw",
                                          "new-passphrase")));
    // With --json the harness also copies this stdout to KVUCTL_JSON_OUTPUTS for the schema check.
    const CtlResult r = runCtl(bench, {"--port", sim.port(), "--json", "diff", file});
    EXPECT_EQ(r.status, 1) << r.err;
    const QJsonObject document = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
    EXPECT_EQ(document.value("exitStatus").toInt(), 1) << r.out;
    const QJsonArray devices = document.value("devices").toArray();
    ASSERT_EQ(devices.size(), 1) << r.out;
    const QJsonObject device = devices.at(0).toObject();
    EXPECT_EQ(device.value("serial").toString(), "KVD001");
    EXPECT_EQ(device.value("outcome").toString(), "differs");
    const QJsonArray differences = device.value("differences").toArray();
    // Exactly two differences: the user name with both values, and the passphrase marked
    // "differs": true with no file or device value.
    ASSERT_EQ(differences.size(), 2) << r.out;
    EXPECT_EQ(differences.at(0).toObject(), (QJsonObject{{"group", "wwan2"},
                                                         {"key", "user"},
                                                         {"field", "WWAN2 user name"},
                                                         {"file", "new-user"},
                                                         {"device", "ou2"}}));
    EXPECT_EQ(differences.at(1).toObject(), (QJsonObject{{"group", "wifi"},
                                                         {"key", "passphrase"},
                                                         {"field", "Wi-Fi passphrase"},
                                                         {"differs", true}}));

    // Across every diff run in this test, only reads went out: no set line and no fw commit, but
    // at least one get.
    EXPECT_TRUE(sim.setLines().empty());
    EXPECT_TRUE(sim.linesFrom(0, "fw").empty());
    EXPECT_FALSE(sim.linesFrom(0, "get").empty());
}

// The file holds only WWAN1 and Wi-Fi, yet write sends all 24 fields. Untouched groups go out with
// the values the device already holds.
TEST(CtlPartialFile, OnlyItsSectionsChangeTheOthersGoOutWithTheDevicesValues) {
    Bench bench("partial");
    Sim sim;
    ASSERT_TRUE(sim.start(bench, "ttyKVU1", "KVP001", initArgs(kDevice)));
    const FieldValues fileValues = {
        {'1', "apn", "new.one"}, {'1', "user", "nu1"},  {'1', "pw", "npw1"},
        {'1', "auth", "2"},      {'1', "pdp", "2"},     {'w', "ssid", "NewNet"},
        {'w', "sec", "1"},       {'w', "pw_type", "0"}, {'w', "pw", "new-passphrase"},
    };
    const std::string file = bench.write("partial.all", presetText(fileValues));

    const CtlResult r = runCtl(bench, {"--port", sim.port(), "write", file});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "KVP001 on " + sim.port() + ": written and verified\n");

    // The 24 lines in the device's order: WWAN1 and Wi-Fi from the file, the rest as it was.
    std::vector<std::string> expected;
    // For each device field in device order, a field of group '1' or 'w' takes the file's value
    // and the others keep the device's value.
    FieldValues after;
    for (const FieldValue& v : kDevice) {
        const bool fromFile = v.address == '1' || v.address == 'w';
        FieldValue now = v;
        for (const FieldValue& f : fileValues) {
            if (fromFile && f.address == v.address && f.key == v.key) {
                now = f;
            }
        }
        after.push_back(now);
    }
    for (const FieldValue& v : after) {
        expected.push_back(setLine(v.address, v.key, v.value));
    }
    EXPECT_EQ(sim.setLines(), expected);
    const std::vector<std::string> wire = sim.transcript();
    ASSERT_GE(wire.size(), 3u);
    // Exactly one fw commit, after the set lines.
    EXPECT_EQ(std::count(wire.begin(), wire.end(), "fw"), 1);
    // The committed state matches `after`, which shows the groups left out of the file kept their
    // old values.
    for (const FieldValue& v : after) {
        EXPECT_EQ(sim.committedValue(v.address, v.key), v.value) << v.address << " " << v.key;
    }
}

// The sim starts with a WWAN3 user name containing a space, and the file touches only WWAN1. The
// write still stops with status 1 before any set line, and the report records outcome "invalid".
TEST(CtlPartialFile, ABadEntryTheDeviceHoldsInAGroupTheFileLeavesOutStopsBeforeAnySetLine) {
    Bench bench("partial-bad");
    Sim sim;
    ASSERT_TRUE(sim.start(bench, "ttyKVU1", "KVP002", {"--init", "3 user two words"}));
    const std::string file = bench.write("wwan1.all", presetText({{'1', "apn", "new.one"}}));
    const CtlResult r = runCtl(bench, {"--port", sim.port(), "--report", "r.jsonl", "write", file});
    ASSERT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("KVP002 on " + sim.port() +
                         ": NOT WRITTEN, invalid entry: WWAN 3 - User "
                         "Name: Please enter only ASCII characters other than spaces.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(sim.setLines(), std::vector<std::string>{});
    // r.jsonl lands in bench.dir, kvuctl's working directory, and the Bench destructor collects it
    // for the schema check.
    EXPECT_NE(bench.read("r.jsonl").find("\"outcome\":\"invalid\""), std::string::npos);
}

}  // namespace
}  // namespace kvu::ctl::test
