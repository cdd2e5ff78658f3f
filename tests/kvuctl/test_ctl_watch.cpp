// Station mode: devices come and go while `kvuctl watch write` runs; each gets one result line.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <thread>

#include "tests/kvuctl/ctl_harness.h"

namespace kvu::ctl::test {
namespace {

// The station preset sets WWAN1's APN and Wi-Fi's SSID, the two values the tests later read back
// from a device with committedValue.
const FieldValues kStation = {{'1', "apn", "station.apn"}, {'w', "ssid", "StationNet"}};

// The whole stdout line watch write gives a device that was written and verified; the trailing
// newline makes a match stand for a finished line.
std::string verified(const Sim& sim) {
    return sim.serial() + " on " + sim.port() + ": written and verified\n";
}

// Two devices plugged in turn are each written once, and the first one plugged in again is only
// identified and then skipped. Each of the three results gets a stdout line and a report record,
// yet the summary counts two provisioned devices.
TEST(CtlWatch, DevicesPluggedOneAfterTheOtherAreEachWrittenOnceAndAReplugIsLeftAlone) {
    Bench bench("watch");
    const std::string file = bench.write("station.all", presetText(kStation));
    CtlProcess ctl;
    ASSERT_TRUE(ctl.start(bench, {"--report", "station.jsonl", "watch", "write", file}));

    Sim first;
    ASSERT_TRUE(first.start(bench, "ttyKVU1", "KVW001", {}, "1-1.1"));
    ASSERT_TRUE(ctl.waitForOut(verified(first), 20s)) << ctl.out() << ctl.err();
    Sim second;
    ASSERT_TRUE(second.start(bench, "ttyKVU2", "KVW002", {}, "1-1.2"));
    ASSERT_TRUE(ctl.waitForOut(verified(second), 20s)) << ctl.out() << ctl.err();
    EXPECT_EQ(first.committedValue('1', "apn"), "station.apn");
    EXPECT_EQ(second.committedValue('w', "ssid"), "StationNet");

    // Plugged in again: looked at (it must be asked its serial) but not written again.
    const std::size_t before = first.transcript().size();
    ASSERT_TRUE(first.unplug());
    ASSERT_TRUE(first.replug());
    EXPECT_TRUE(first.waitForLine(before, "serial", 20s)) << ctl.err();
    // Both waits must pass before the interrupt below, so the replug has been asked its serial and
    // read by the time SIGINT arrives.
    ASSERT_TRUE(first.waitForLine(before, "get", 20s)) << ctl.err();

    // SIGINT ends watch mode; with no failure among the results the exit status is 0.
    ASSERT_TRUE(ctl.signal(SIGINT));
    const CtlResult r = ctl.finish(30s);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, 0) << "signal " << r.signal << "\n" << r.out << r.err;
    // The replug has its own line and record, saying why it was left alone.
    const std::string skipped =
        first.serial() + " on " + first.port() + ": skipped: already provisioned at ";
    // The prefix fixes the order of the three lines; whatever follows "already provisioned at " is
    // not compared.
    EXPECT_TRUE(r.out.starts_with(verified(first) + verified(second) + skipped)) << r.out;
    // Exactly three newlines: the replug produced no line besides its skip.
    EXPECT_EQ(countOf(r.out, "\n"), 3u) << r.out;
    EXPECT_NE(r.err.find("kvuctl: 2 provisioned, 0 failed\n"), std::string::npos) << r.err;
    // After the replug no set and no fw line reached the device; fw appears once over each
    // device's whole transcript, one write each.
    EXPECT_EQ(first.linesFrom(before, "set "), std::vector<std::string>{});
    EXPECT_EQ(first.linesFrom(before, "fw"), std::vector<std::string>{});
    EXPECT_EQ(first.linesFrom(0, "fw").size(), 1u);
    EXPECT_EQ(second.linesFrom(0, "fw").size(), 1u);

    // One JSON line per result, the two writes and the skip, each tagged with the watch write
    // operation.
    const std::vector<std::string> report = splitLines(bench.read("station.jsonl"));
    ASSERT_EQ(report.size(), 3u) << bench.read("station.jsonl");
    for (const std::string& line : report) {
        EXPECT_NE(line.find("\"operation\":\"watch write\""), std::string::npos) << line;
    }
    EXPECT_NE(report[0].find("\"outcome\":\"ok\""), std::string::npos) << report[0];
    EXPECT_NE(report[1].find("\"outcome\":\"ok\""), std::string::npos) << report[1];
    // The skip record carries its reason in the error field and the serial that was read from the
    // replugged device.
    EXPECT_NE(report[2].find("\"outcome\":\"skipped\""), std::string::npos) << report[2];
    EXPECT_NE(report[2].find("\"error\":\"already provisioned at "), std::string::npos)
        << report[2];
    EXPECT_NE(report[2].find("\"serial\":\"KVW001\""), std::string::npos) << report[2];
}

// Ports named with --port before they exist must be talked to as each appears, not left for the
// once-a-second look; the log line says which of the two found a device.
TEST(CtlWatch, APortThatAppearsIsTalkedToAtOnceNotAtTheNextLook) {
    Bench bench("watch-arrival");
    const std::string file = bench.write("station.all", presetText(kStation));
    constexpr int kDevices = 4;
    std::vector<std::string> args;
    for (int i = 1; i <= kDevices; ++i) {
        // Four full paths under the bench's device folder, none of them present yet.
        args.insert(args.end(), {"--port", (bench.dev / ("ttyKVU" + std::to_string(i))).string()});
    }
    args.insert(args.end(), {"watch", "write", file});
    CtlProcess ctl;
    ASSERT_TRUE(ctl.start(bench, args));
    // Nothing is plugged until watch says it is waiting, so each device appears after watch has
    // started.
    ASSERT_TRUE(ctl.waitForErr("waiting for devices", 10s)) << ctl.err();

    // The station also looks once a second; the log says which of the two found each device.
    // Plugged at different points of that second, they were found by their arrivals; the look
    // may come upon one in the instant before its notice is handled, but not upon two.
    Sim sims[kDevices];
    for (int i = 0; i < kDevices; ++i) {
        SCOPED_TRACE(i + 1);
        // Waits of 230, 400, 570 and 740 ms, each counted after the previous device was written,
        // put the four arrivals at different points of the station's second.
        std::this_thread::sleep_for(std::chrono::milliseconds(230 + 170 * i));
        ASSERT_TRUE(sims[i].start(bench, "ttyKVU" + std::to_string(i + 1),
                                  "KVA00" + std::to_string(i + 1)));
        // The ver line shows the device was spoken to; the verified line then shows its write
        // ended before the next device is plugged.
        ASSERT_TRUE(sims[i].waitForLine(0, "ver", 10s)) << ctl.err();
        ASSERT_TRUE(ctl.waitForOut(verified(sims[i]), 20s)) << ctl.out() << ctl.err();
    }
    ASSERT_TRUE(ctl.signal(SIGINT));
    const CtlResult r = ctl.finish(30s);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("kvuctl: 4 provisioned, 0 failed\n"), std::string::npos) << r.err;
    const std::string log = bench.log();
    int onArrival = 0;
    for (const Sim& sim : sims) {
        const bool arrived = log.find("kvuctl watch: " + sim.port() +
                                      " found on its arrival\r\n") != std::string::npos;
        const bool looked = log.find("kvuctl watch: " + sim.port() +
                                     " found by the look every second\r\n") != std::string::npos;
        // Each device must be found by exactly one of the two ways, never both and never neither.
        EXPECT_NE(arrived, looked) << sim.port() << " is found once\n" << log;
        onArrival += arrived ? 1 : 0;
    }
    // With four devices at most one may be found by the look: onArrival of 3 or 4 passes.
    EXPECT_GE(onArrival, kDevices - 1) << log;
}

// Commands 1-3 are the connect (ver, serial, get); the hang-up comes after the 7th set line.
const std::vector<std::string> kUnplugMidWrite = {"--hang-up-after", "10"};

// Two devices at once; the one that hangs up mid-write fails alone while the other is written and
// verified, so the exit status is 1 and the summary says 1 and 1.
TEST(CtlWatch, AnUnplugInTheMiddleFailsThatDeviceOnly) {
    Bench bench("watch-unplug");
    const std::string file = bench.write("station.all", presetText(kStation));
    Sim good;
    Sim pulled;
    ASSERT_TRUE(good.start(bench, "ttyKVU1", "KVW001", {}, "1-1.1"));
    ASSERT_TRUE(pulled.start(bench, "ttyKVU2", "KVW002", kUnplugMidWrite, "1-1.2"));
    CtlProcess ctl;
    ASSERT_TRUE(ctl.start(bench, {"--report", "station.jsonl", "watch", "write", file}));

    // Only the start of the failure line is waited for; the explanation line under it is counted
    // below.
    const std::string failed = "KVW002 on " + pulled.port() + ": FAILED at write";
    ASSERT_TRUE(ctl.waitForOut(failed, 20s)) << ctl.out() << ctl.err();
    ASSERT_TRUE(ctl.waitForOut(verified(good), 20s)) << ctl.out() << ctl.err();
    // said() is what the simulator reported; here it confirms the failure came from the hang-up.
    EXPECT_EQ(pulled.said(), "kvu-sim: unplugged");
    ASSERT_TRUE(ctl.signal(SIGINT));
    const CtlResult r = ctl.finish(30s);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, 1) << "signal " << r.signal << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find("kvuctl: 1 provisioned, 1 failed\n"), std::string::npos) << r.err;
    EXPECT_EQ(countOf(r.out, "FAILED"), 1u) << r.out;
    EXPECT_EQ(countOf(r.out, "    The device went away during the work (unplugged or reset)."), 1u)
        << r.out;
    EXPECT_EQ(countOf(r.out, "written and verified"), 1u) << r.out;
    EXPECT_EQ(good.committedValue('1', "apn"), "station.apn");
    // The hang-up comes before any commit, so the pulled device holds no committed value.
    EXPECT_EQ(pulled.committedValue('1', "apn"), "(nothing committed)");
    // Ten commands minus the three of the connect: seven set lines reached the device before it
    // went away.
    EXPECT_EQ(pulled.setLines().size(), 7u);

    const std::string report = bench.read("station.jsonl");
    // Two records, the failure among them with the pulled device's serial.
    EXPECT_EQ(splitLines(report).size(), 2u) << report;
    EXPECT_NE(report.find("\"outcome\":\"failed\""), std::string::npos) << report;
    EXPECT_NE(report.find("\"serial\":\"KVW002\""), std::string::npos) << report;
}

// A device that failed and then succeeded after a replug is one device: 1 provisioned, 0 failed,
// exit status 0.
TEST(CtlWatch, AFailedDevicePluggedInAgainIsTriedAgainAndCountsAsOneProvisionedDevice) {
    Bench bench("watch-retry");
    const std::string file = bench.write("station.all", presetText(kStation));
    Sim pulled;
    ASSERT_TRUE(pulled.start(bench, "ttyKVU1", "KVW003", kUnplugMidWrite, "1-1.1"));
    CtlProcess ctl;
    ASSERT_TRUE(ctl.start(bench, {"watch", "write", file}));
    ASSERT_TRUE(ctl.waitForOut("KVW003 on " + pulled.port() + ": FAILED at write", 20s))
        << ctl.out() << ctl.err();
    ASSERT_EQ(pulled.said(), "kvu-sim: unplugged");
    // The count of commands goes on: no second hang-up.
    ASSERT_TRUE(pulled.replug());
    ASSERT_TRUE(ctl.waitForOut(verified(pulled), 20s)) << ctl.out() << ctl.err();
    ASSERT_TRUE(ctl.signal(SIGINT));
    const CtlResult r = ctl.finish(30s);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, 0) << "signal " << r.signal << "\n" << r.out << r.err;
    // One device: it failed once, then it was provisioned.
    EXPECT_NE(r.err.find("kvuctl: 1 provisioned, 0 failed\n"), std::string::npos) << r.err;
    // The retried write reached the commit.
    EXPECT_EQ(pulled.committedValue('1', "apn"), "station.apn");
}

// Another process holding an exclusive flock on the port makes watch print "port busy" once, keep
// retrying, and write the device once the lock is dropped.
TEST(CtlWatch, ABusyPortIsSaidOnceAndWrittenWhenTheOtherProgramLetsGo) {
    Bench bench("watch-busy");
    const std::string file = bench.write("station.all", presetText(kStation));
    Sim held;
    ASSERT_TRUE(held.start(bench, "ttyKVU1", "KVW004", {}, "1-1.1"));
    // O_NONBLOCK keeps the open from waiting on the line; O_NOCTTY keeps the port from becoming
    // the test's controlling terminal.
    const int fd = ::open(held.port().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // LOCK_NB makes flock fail at once rather than block if the port were already locked.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    CtlProcess ctl;
    ASSERT_TRUE(ctl.start(bench, {"watch", "write", file}));
    const std::string busy = held.port() + ": port busy\n";
    ASSERT_TRUE(ctl.waitForOut(busy, 20s)) << ctl.out() << ctl.err();
    // Tried again every second meanwhile, but not said again.
    EXPECT_FALSE(ctl.waitForOut(busy, 2500ms, 2)) << ctl.out();
    ::close(fd);
    // Closing the descriptor releases the lock, so a later retry can write the device.
    ASSERT_TRUE(ctl.waitForOut(verified(held), 20s)) << ctl.out() << ctl.err();
    ASSERT_TRUE(ctl.signal(SIGINT));
    const CtlResult r = ctl.finish(30s);
    EXPECT_EQ(r.status, 0) << "signal " << r.signal << "\n" << r.out << r.err;
    // Over the whole run the busy line still appears exactly once.
    EXPECT_EQ(countOf(r.out, busy), 1u) << r.out;
    EXPECT_EQ(held.committedValue('1', "apn"), "station.apn");
}

// SIGINT during a write lets that write finish and be reported: exit status 0 and the SSID
// committed.
TEST(CtlWatch, AnInterruptLetsTheWriteInProgressFinish) {
    Bench bench("watch-interrupt");
    const std::string file = bench.write("station.all", presetText(kStation));
    Sim slow;
    // About 30 commands: well over a second of work.
    ASSERT_TRUE(slow.start(bench, "ttyKVU1", "KVW005", {"--delay", "50"}, "1-1.1"));
    CtlProcess ctl;
    ASSERT_TRUE(ctl.start(bench, {"watch", "write", file}));
    // The interrupt is sent only once stderr shows the write has begun.
    ASSERT_TRUE(ctl.waitForErr(slow.port() + ": writing", 20s)) << ctl.err();
    ASSERT_TRUE(ctl.signal(SIGINT));
    const CtlResult r = ctl.finish(30s);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, 0) << "signal " << r.signal << "\n" << r.out << r.err;
    // stdout is exactly the one verified line, with no interrupted line.
    EXPECT_EQ(r.out, verified(slow));
    EXPECT_NE(r.err.find("kvuctl: 1 provisioned, 0 failed\n"), std::string::npos) << r.err;
    EXPECT_EQ(slow.committedValue('w', "ssid"), "StationNet");
}

// With --serial given twice, only the two listed serials are written; the other device gets one
// skip line and no set command.
TEST(CtlWatch, SerialChoosesTheDevicesAndTheOthersAreSkippedWithALine) {
    Bench bench("watch-serial");
    const std::string file = bench.write("station.all", presetText(kStation));
    Sim wanted1;
    Sim other;
    Sim wanted2;
    ASSERT_TRUE(wanted1.start(bench, "ttyKVU1", "KVW011", {}, "1-1.1"));
    ASSERT_TRUE(other.start(bench, "ttyKVU2", "KVW012", {}, "1-1.2"));
    ASSERT_TRUE(wanted2.start(bench, "ttyKVU3", "KVW013", {}, "1-1.3"));
    CtlProcess ctl;
    ASSERT_TRUE(
        ctl.start(bench, {"--serial", "KVW011", "--serial", "KVW013", "watch", "write", file}));
    ASSERT_TRUE(ctl.waitForOut(verified(wanted1), 20s)) << ctl.out() << ctl.err();
    ASSERT_TRUE(ctl.waitForOut(verified(wanted2), 20s)) << ctl.out() << ctl.err();
    // The reason after "skipped: " is not compared.
    const std::string skipped = "KVW012 on " + other.port() + ": skipped: ";
    ASSERT_TRUE(ctl.waitForOut(skipped, 20s)) << ctl.out() << ctl.err();
    ASSERT_TRUE(ctl.signal(SIGINT));
    const CtlResult r = ctl.finish(30s);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(countOf(r.out, skipped), 1u) << r.out;
    EXPECT_EQ(other.setLines(), std::vector<std::string>{});
    EXPECT_EQ(other.committedValue('1', "apn"), "(nothing committed)");
    EXPECT_EQ(wanted2.committedValue('1', "apn"), "station.apn");
    EXPECT_NE(r.err.find("kvuctl: 2 provisioned, 0 failed\n"), std::string::npos) << r.err;
}

// --error-match serial makes each simulator answer the serial query with an error; each device is
// then identified by its USB location and still written.
TEST(CtlWatch, DevicesWithoutASerialAreKnownByTheirLocationAndEachIsWritten) {
    Bench bench("watch-no-serial");
    const std::string file = bench.write("station.all", presetText(kStation));
    const std::vector<std::string> refusesSerial = {"--error-match", "serial"};
    Sim first;
    Sim second;
    ASSERT_TRUE(first.start(bench, "ttyKVU1", "KVW015", refusesSerial, "1-1.1"));
    ASSERT_TRUE(second.start(bench, "ttyKVU2", "KVW016", refusesSerial, "1-1.2"));
    CtlProcess ctl;
    ASSERT_TRUE(ctl.start(bench, {"watch", "write", file}));
    // The third argument waits for two occurrences, one per device.
    ASSERT_TRUE(ctl.waitForOut(": written and verified\n", 20s, 2)) << ctl.out() << ctl.err();
    ASSERT_TRUE(ctl.signal(SIGINT));
    const CtlResult r = ctl.finish(30s);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Each device's own location must appear in its stderr notice.
    for (const auto& [sim, location] : {std::pair{&first, "1-1.1"}, std::pair{&second, "1-1.2"}}) {
        SCOPED_TRACE(location);
        EXPECT_EQ(sim->committedValue('1', "apn"), "station.apn");
        EXPECT_NE(r.err.find(sim->port() +
                             ": the device gave no serial number; it is known by "
                             "its USB location " +
                             location),
                  std::string::npos)
            << r.err;
    }
    EXPECT_NE(r.err.find("kvuctl: 2 provisioned, 0 failed\n"), std::string::npos) << r.err;
}

// A device whose get fails is tried once per plug-in: the looks every second do not retry it, a
// replug does, and both failure records carry the serial read before the get failed.
TEST(CtlWatch, AFailedFirstReadIsTriedOncePerPlugInWithTheIdentityThatWasRead) {
    Bench bench("watch-read-fails");
    const std::string file = bench.write("station.all", presetText(kStation));
    Sim sim;
    ASSERT_TRUE(sim.start(bench, "ttyKVU1", "KVW017", {"--error-match", "get"}, "1-1.1"));
    CtlProcess ctl;
    ASSERT_TRUE(ctl.start(bench, {"--report", "station.jsonl", "watch", "write", file}));
    const std::string failed = "KVW017 on " + sim.port() + ": FAILED at read";
    ASSERT_TRUE(ctl.waitForOut(failed, 20s)) << ctl.out() << ctl.err();
    // Three of the station's looks later, still the one attempt.
    EXPECT_FALSE(ctl.waitForOut(failed, 3500ms, 2)) << ctl.out();
    // Transcript mark so the gets after the replug can be counted alone.
    const std::size_t before = sim.transcript().size();
    ASSERT_TRUE(sim.unplug());
    ASSERT_TRUE(sim.replug());
    // Count 2: a second failure line, after the replug.
    ASSERT_TRUE(ctl.waitForOut(failed, 20s, 2)) << ctl.out() << ctl.err();
    // Exactly one get after the replug: the failed read is not repeated within one plug-in.
    EXPECT_EQ(sim.linesFrom(before, "get").size(), 1u);
    ASSERT_TRUE(ctl.signal(SIGINT));
    const CtlResult r = ctl.finish(30s);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(countOf(r.out, failed), 2u) << r.out;
    const std::string report = bench.read("station.jsonl");
    EXPECT_EQ(splitLines(report).size(), 2u) << report;
    EXPECT_EQ(countOf(report, "\"serial\":\"KVW017\""), 2u) << report;
    // Two failures of one device count as one failed device; the exit status is 1.
    EXPECT_NE(r.err.find("kvuctl: 0 provisioned, 1 failed\n"), std::string::npos) << r.err;
}

// sim.port() and sim.line() name the same port, and watch must treat them as one device: one
// write, one stdout line, no busy report.
TEST(CtlWatch, OnePortNamedByALinkAndByItsTargetIsOneDevice) {
    Bench bench("watch-twice");
    const std::string file = bench.write("station.all", presetText(kStation));
    Sim sim;
    ASSERT_TRUE(sim.start(bench, "ttyKVU1", "KVW018"));
    CtlProcess ctl;
    ASSERT_TRUE(
        ctl.start(bench, {"--port", sim.port(), "--port", sim.line(), "watch", "write", file}));
    ASSERT_TRUE(ctl.waitForOut(": written and verified\n", 20s)) << ctl.out() << ctl.err();
    // Several of the station's looks: neither name is tried again nor found busy.
    EXPECT_FALSE(ctl.waitForOut("\n", 2500ms, 2)) << ctl.out();
    ASSERT_TRUE(ctl.signal(SIGINT));
    const CtlResult r = ctl.finish(30s);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Only the verified line.
    EXPECT_EQ(countOf(r.out, "\n"), 1u) << r.out;
    EXPECT_EQ(r.out.find("busy"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("kvuctl: 1 provisioned, 0 failed\n"), std::string::npos) << r.err;
    // fw once over the whole transcript: the device was written once.
    EXPECT_EQ(sim.linesFrom(0, "fw").size(), 1u);
}

// A device that stops answering mid-write needs two interrupts, the first waiting on the write and
// the second giving up; the device still gets its stdout line and report record, and the exit
// status is 130.
TEST(CtlWatch, ASecondInterruptStillRecordsTheDeviceAtWork) {
    Bench bench("watch-abandon");
    const std::string file = bench.write("station.all", presetText(kStation));
    Sim stuck;  // no answer to its third set line
    // The count given to --silent-at includes the three commands of the connect.
    ASSERT_TRUE(stuck.start(bench, "ttyKVU1", "KVW019", {"--silent-at", "6"}, "1-1.1"));
    CtlProcess ctl;
    ASSERT_TRUE(ctl.start(bench, {"--report", "station.jsonl", "watch", "write", file}));
    // Interrupt only once the device has been sent set 1 pw, so the write is under way.
    ASSERT_TRUE(stuck.waitForLine(0, "set 1 pw", 20s)) << ctl.err();
    ASSERT_TRUE(ctl.signal(SIGINT));
    // The first SIGINT is acknowledged on stderr but the write cannot finish; only then is the
    // second sent.
    ASSERT_TRUE(ctl.waitForErr("kvuctl: interrupted", 10s)) << ctl.err();
    ASSERT_TRUE(ctl.signal(SIGINT));
    const CtlResult r = ctl.finish(30s);
    ASSERT_FALSE(r.timedOut) << r.err;
    EXPECT_EQ(r.status, 130) << "signal " << r.signal << "\n" << r.out << r.err;
    EXPECT_TRUE(r.out.starts_with("KVW019 on " + stuck.port() +
                                  ": interrupted at write before the commit\n"))
        << r.out;
    const std::string report = bench.read("station.jsonl");
    EXPECT_EQ(splitLines(report).size(), 1u) << report;
    EXPECT_NE(report.find("\"outcome\":\"interrupted\""), std::string::npos) << report;
    // The record says the commit was never sent.
    EXPECT_NE(report.find("\"commitSent\":false"), std::string::npos) << report;
}

}  // namespace
}  // namespace kvu::ctl::test
