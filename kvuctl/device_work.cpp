/*
 * Runs one command against one device. runDeviceJob connects through the ConnectionSupervisor,
 * which fills the DeviceRecord with identity and profiles, then reads, diffs, dry-runs, writes
 * with an optional verify, or erases. Before each stage the record's step is set and passed to
 * hooks.moved, so abandonedRecord can later say where the device stood. connectTo and takeResult
 * turn failures into verdict, cause, error and hint. hooks.stopRequested is checked before
 * connecting and again before any change is sent.
 */
#include "kvuctl/device_work.h"

#include <chrono>

#include "device/connection_supervisor.h"
#include "device/device_operations.h"
#include "device/open_failure_hints.h"
#include "discovery/port_finders.h"
#include "kvuctl/ctl_log.h"
#include "kvuctl/write_warnings.h"
#include "protocol/commands.h"
#include "protocol/log_masking.h"
#include "settings/entry_validation.h"

namespace kvu::ctl {

namespace {

// Secrets are masked first, then trailing CR and LF are dropped so a command fits on one output
// line: "get\r\n" becomes "get".
QString shownCommand(const QString& command) {
    QString masked = protocol::maskSecretsForLog(command);
    while (masked.endsWith(u'\r') || masked.endsWith(u'\n')) {
        masked.chop(1);
    }
    return masked;
}

// Only version, MCU id and serial are kept. Version and MCU id lose a leading keyword when
// stripLeadingKeyword finds one of those listed.
protocol::DeviceIdentity identityOf(const protocol::DeviceIdentity& identity) {
    protocol::DeviceIdentity shown;
    shown.version = stripLeadingKeyword(identity.version, {"VER "});
    shown.mcuId = stripLeadingKeyword(identity.mcuId, {"MCUID ", "SN "});
    shown.serial = identity.serial;
    return shown;
}

// False (with the record filled) when the device cannot be talked to.
bool connectTo(ConnectionSupervisor& link, DeviceRecord& record) {
    const ConnectResult result = link.connect();
    // The step is "connect" whatever the outcome; only ReadFailed moves it on.
    record.step = QStringLiteral("connect");
    const QString port = record.target.port;
    switch (result.outcome) {
        case ConnectOutcome::Connected: {
            record.identity = identityOf(link.session().identity());
            record.profiles = link.session().profiles();
            return true;
        }
        case ConnectOutcome::NoPort:
            // absent marks a port that is not there; a run where every record is absent exits with
            // kExitNoDevice rather than kExitFailed.
            record.absent = true;
            record.cause = QStringLiteral("missing");
            record.error = QStringLiteral("%1 does not exist").arg(port);
            record.hint = QStringLiteral(
                "Check the cable and the port name; `kvuctl list` "
                "shows the attached devices.");
            break;
        case ConnectOutcome::OpenFailed:
            // permissionDenied is tested before busy, so a result with both flags is reported as
            // permission denied.
            if (result.permissionDenied) {
                record.cause = QStringLiteral("permission denied");
                record.error = QStringLiteral("%1: permission denied").arg(port);
                record.hint = permissionDeniedHint(port);
            } else if (result.busy) {
                record.cause = QStringLiteral("busy");
                record.error = QStringLiteral("%1: port busy").arg(port);
                record.hint = portBusyHint(port);
            } else {
                record.cause = QStringLiteral("cannot be opened");
                record.error =
                    QStringLiteral("%1 cannot be opened: %2").arg(port, result.openError);
            }
            break;
        case ConnectOutcome::ThreadFailed:
            record.cause = QStringLiteral("no receive thread");
            record.error = QStringLiteral("%1: the receive thread did not start").arg(port);
            break;
        case ConnectOutcome::QueryFailed:
            record.cause = QStringLiteral("no answer");
            record.error = QStringLiteral("%1: no answer to the version query").arg(port);
            record.hint = QStringLiteral(
                "Is it a KVU, and is it powered? Unplug it and plug it "
                "in again.");
            break;
        case ConnectOutcome::ReadFailed:
            // The version query answered, so the record names the failed "get" step and keeps the
            // identity.
            record.step = QStringLiteral("read");
            record.failedCommand = QStringLiteral("get");
            // The identity was read before the profiles were asked for.
            record.identity = identityOf(link.session().identity());
            record.cause = device::failureCauseText(link.session().lastFailureCause());
            record.error =
                QStringLiteral("%1: the profiles could not be read: %2").arg(port, result.error);
            break;
    }
    // Every outcome but Connected ends here as Failed; Connected has already returned true.
    record.verdict = Verdict::Failed;
    return false;
}

// A write into a line that was just pulled fails before the receive thread has seen the loss;
// give it a moment to end before telling a device that left from one that refused.
constexpr std::chrono::milliseconds kLineEndSettle{300};

// On success the result's profiles replace those read at connect. On failure they are replaced
// only when the result carries differences, so those differences are shown beside the profiles
// they came from.
void takeResult(ConnectionSupervisor& link, const device::OperationResult& result,
                DeviceRecord& record) {
    record.outcome = result.outcome;
    if (result.ok) {
        record.verdict = Verdict::Ok;
        record.profiles = result.profiles;
        return;
    }
    record.verdict = Verdict::Failed;
    record.failedCommand = shownCommand(result.failedCommand);
    record.error = result.error;
    record.cause = device::failureCauseText(result.cause);
    record.differences = result.differences;
    if (!result.differences.empty()) {
        record.profiles = result.profiles;
    }
    // When the line ends within kLineEndSettle, the cause from the result is overridden as a lost
    // link.
    if (link.channel().waitForLineEnd(kLineEndSettle)) {
        record.cause = device::failureCauseText(protocol::FailureCause::LinkLost);
        record.hint = QStringLiteral(
            "The device went away during the work (unplugged or reset). "
            "Plug it in again and repeat.");
    } else if (result.cause == protocol::FailureCause::Refused && !record.commitSent &&
               record.failedCommand.startsWith(QStringLiteral("set "))) {
        record.hint = QStringLiteral(
            "The set lines before it may be active on the device without a commit (fw was "
            "not sent). Write the file again.");
    }
}

// The device's profiles with the file's groups laid over them, as the window holds them after
// a Load.
DeviceProfiles laidOver(const DeviceProfiles& device, const presets::PresetLayer& layer) {
    DeviceProfiles merged = device;
    // Only groups the file sets replace the device's values; group flags hold the kWwanCount WWAN
    // groups, then kWifiGroup.
    for (int nNo = 0; nNo < kWwanCount; ++nNo) {
        const std::size_t i = static_cast<std::size_t>(nNo);
        if (layer.groups[i]) {
            merged.wwan[i] = layer.profiles.wwan[i];
        }
    }
    if (layer.groups[kWifiGroup]) {
        merged.wifi = layer.profiles.wifi;
    }
    return asShownInWindow(merged);
}

// Tells the hooks where the work stands: the step it is in now.
void moved(const DeviceHooks& hooks, const DeviceRecord& record) {
    if (hooks.moved) {
        hooks.moved(record);
    }
}

void notify(const DeviceHooks& hooks, const QString& step) {
    if (hooks.notice) {
        hooks.notice(step);
    }
}

bool stopping(const DeviceHooks& hooks) {
    return hooks.stopRequested && hooks.stopRequested();
}

// The profiles a write would send, checked; false (the record Invalid) when an entry fails.
bool checkedWrite(const Job& job, DeviceRecord& record, DeviceProfiles& wanted) {
    // wanted is the device's values with the file's groups on top; record.profiles stay the
    // device's own, so writeWarnings can compare the two.
    wanted = laidOver(record.profiles, job.layer);
    // A section the file leaves alone keeps the device's value; that value must pass too.
    if (const auto rejected = firstRejectedEntry(enteredTexts(wanted))) {
        record.step = QStringLiteral("check");
        record.verdict = Verdict::Invalid;
        record.error = QString(rejected->message).replace(u'\n', QStringLiteral(": "));
        record.hint = QStringLiteral(
            "The device holds this entry; the file does not set it. "
            "Put the group in the file.");
        return false;
    }
    record.warnings =
        writeWarnings(job.presetPath, job.options.wwanGroup, job.layer, record.profiles, wanted);
    return true;
}

// What a write would do, the device only read: the same view as diff, and the lines.
void dryRun(const Job& job, DeviceRecord& record) {
    DeviceProfiles wanted;
    if (!checkedWrite(job, record, wanted)) {
        return;
    }
    record.step = QStringLiteral("dry run");
    record.differences = profileDifferences(wanted, record.profiles, job.layer.groups);
    // The lines sent are every set line writeAllLines gives for wanted, not only those that
    // differ, followed by the commit, each masked as shownCommand shows it.
    for (const protocol::SetLine& line : protocol::writeAllLines(wanted)) {
        record.wouldSend.append(shownCommand(line.command));
    }
    record.wouldSend.append(shownCommand(QString(protocol::kCmdCommit)));
    record.verdict = Verdict::Ok;
}

void writeTo(ConnectionSupervisor& link, const Job& job, DeviceRecord& record,
             const DeviceHooks& hooks) {
    DeviceProfiles wanted;
    if (!checkedWrite(job, record, wanted)) {
        return;
    }
    record.step = QStringLiteral("write");
    moved(hooks, record);
    notify(hooks, QStringLiteral("writing"));
    // The callback marks commitSent. abandonedRecord and takeResult use the flag to tell a write
    // cut before the commit from one cut after it.
    device::OperationResult written = device::writeProfiles(link, wanted, [&] {
        record.commitSent = true;
        moved(hooks, record);
    });
    // The read-back belongs to the write: an interrupt lets it finish.
    if (written.ok && job.options.verify) {
        // The verify result replaces the write result, so takeResult reports whichever ran last.
        record.step = QStringLiteral("verify");
        moved(hooks, record);
        notify(hooks, QStringLiteral("verifying"));
        written = device::verifyProfiles(link, wanted);
    }
    takeResult(link, written, record);
}

void diffWith(const Job& job, DeviceRecord& record) {
    record.step = QStringLiteral("diff");
    // Nothing is sent after the connect read. Any difference in a group the file sets gives
    // Differs, none gives Ok.
    const DeviceProfiles wanted = laidOver(record.profiles, job.layer);
    record.differences = profileDifferences(wanted, record.profiles, job.layer.groups);
    record.verdict = record.differences.empty() ? Verdict::Ok : Verdict::Differs;
}

}  // namespace

protocol::ExchangeTimeouts exchangeTimeouts(const CtlOptions& options) {
    // Seconds are rounded to whole milliseconds: 3.0 gives 3000, 0.0015 gives 2.
    return protocol::scaledTimeouts(std::chrono::milliseconds(
        static_cast<std::chrono::milliseconds::rep>(options.timeoutSeconds * 1000.0 + 0.5)));
}

// A record past "connect" counts as begun. An empty step (stopped before connecting) becomes
// NotStarted at "connect". Step "verify" with commitSent gives "interrupted at verify after the
// commit". Step "write" without it gives the before-commit message.
DeviceRecord abandonedRecord(const DeviceRecord& sofar) {
    DeviceRecord record = sofar;
    const bool begun = !sofar.step.isEmpty() && sofar.step != QStringLiteral("connect");
    record.verdict = begun ? Verdict::Interrupted : Verdict::NotStarted;
    if (record.step.isEmpty()) {
        record.step = QStringLiteral("connect");
    }
    if (record.verdict == Verdict::Interrupted && record.commitSent) {
        record.error = QStringLiteral("interrupted at %1 after the commit").arg(record.step);
        record.hint = QStringLiteral(
            "The device may hold the new values, not verified. Run diff or write again.");
    } else if (record.verdict == Verdict::Interrupted && record.step == QStringLiteral("write")) {
        record.error = QStringLiteral("interrupted at write before the commit");
        record.hint = QStringLiteral(
            "The set lines sent may be active on the device without a commit. Write again.");
    } else {
        record.error = QStringLiteral("interrupted at %1").arg(record.step);
    }
    return record;
}

QString verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Ok:
            return QStringLiteral("ok");
        case Verdict::Failed:
            return QStringLiteral("failed");
        case Verdict::Differs:
            return QStringLiteral("differs");
        case Verdict::Invalid:
            return QStringLiteral("invalid");
        case Verdict::Skipped:
            return QStringLiteral("skipped");
        case Verdict::NotStarted:
            return QStringLiteral("not started");
        case Verdict::Interrupted:
            return QStringLiteral("interrupted");
    }
    // Reached only for a value outside the enum.
    return {};
}

DeviceRecord runDeviceJob(const Job& job, const Target& target, ConnectionSupervisor& link,
                          const DeviceHooks& hooks) {
    DeviceRecord record;
    record.target = target;
    // A stop requested before the port is opened leaves the device untouched and the record
    // NotStarted.
    if (stopping(hooks)) {
        return abandonedRecord(record);
    }
    record.step = QStringLiteral("connect");
    labelDeviceLines(target.port);
    link.setIdentifiedNotice([port = target.port](const protocol::DeviceIdentity& identity) {
        labelDeviceLines(port, identity.serial);
    });
    moved(hooks, record);
    notify(hooks, QStringLiteral("connecting"));
    const bool connected = connectTo(link, record);
    labelDeviceLines(target.port, record.identity.serial);
    if (!connected) {
        return record;
    }
    moved(hooks, record);
    // The filter sees the record after connect, identity included; a refusal ends it as Skipped
    // with nothing else sent.
    if (hooks.filter && !hooks.filter(record)) {
        record.verdict = Verdict::Skipped;
        return record;
    }
    // Reading is all that has happened yet: an interrupt now changes nothing on the device.
    if (stopping(hooks) && job.options.command != Command::List &&
        job.options.command != Command::Show) {
        return abandonedRecord(record);
    }
    switch (job.options.command) {
        case Command::List:
        case Command::Show:
        // The profiles were read during connect; nothing more is sent here.
        case Command::Read:
            // read -o saves once every device was read, so that no two share a file.
            record.step = QStringLiteral("read");
            record.verdict = Verdict::Ok;
            break;
        case Command::Write:
            if (job.options.dryRun) {
                dryRun(job, record);
            } else {
                writeTo(link, job, record, hooks);
            }
            break;
        case Command::Watch:
            // watch writes each device it is given; --dry-run is not consulted on this path.
            writeTo(link, job, record, hooks);
            break;
        case Command::Diff:
            diffWith(job, record);
            break;
        case Command::Erase:
            record.step = QStringLiteral("erase");
            moved(hooks, record);
            notify(hooks, QStringLiteral("erasing"));
            // Erase goes straight to the device with no entry check; takeResult records the
            // outcome.
            takeResult(link, device::eraseProfiles(link), record);
            break;
    }
    return record;
}

}  // namespace kvu::ctl
