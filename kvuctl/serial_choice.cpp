/*
 * Learns the serial number behind each candidate port by probing all ports at once, one thread per
 * target: each probe opens the port, starts its receive thread and sends a version query. The
 * targets whose probe was answered with a serial among `serials` are chosen. Every other target
 * becomes a Skipped record at the "connect" step. A target whose probe got no answer also gets a
 * note with the reason.
 */
#include "kvuctl/serial_choice.h"

#include <thread>

#include "device/device_session.h"
#include "kvuctl/ctl_log.h"
#include "serial/serial_channel.h"

namespace kvu::ctl {

namespace {

// `asked` is true only when the version query was answered; otherwise `why` holds the reason.
struct Probe {
    bool asked = false;
    protocol::DeviceIdentity identity;
    QString why;  // not asked: the reason
};

Probe probe(const QString& port) {
    labelDeviceLines(port);
    Probe result;
    SerialChannel channel;
    protocol::DeviceSession session(channel);
    if (!channel.initSerial(port)) {
        // A busy port is reported before a permission denial, and the channel's own error text is
        // used only when neither applies.
        result.why = channel.lastOpenWasBusy()               ? QStringLiteral("port busy")
                     : channel.lastOpenWasPermissionDenied() ? QStringLiteral("permission denied")
                                                             : channel.lastError();
        return result;
    }
    if (!channel.startRecvThread()) {
        channel.uninitSerial();
        result.why = QStringLiteral("the receive thread did not start");
        return result;
    }
    result.asked = session.queryVersion();
    result.identity.serial = session.identity().serial;
    labelDeviceLines(port, result.identity.serial);
    if (!result.asked) {
        result.why = QStringLiteral("no answer to the version query");
    }
    channel.stopRecvThread();
    return result;
}

}  // namespace

SerialChoice chooseBySerial(const std::vector<Target>& targets, const QStringList& serials) {
    // Sized up front so each thread writes only its own index; every thread is joined before any
    // probe is read, so no lock is needed.
    std::vector<Probe> probes(targets.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        threads.emplace_back([&, i] { probes[i] = probe(targets[i].port); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    SerialChoice choice;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Probe& p = probes[i];
        if (p.asked && serials.contains(p.identity.serial)) {
            choice.chosen.push_back(targets[i]);
            continue;
        }
        DeviceRecord other;
        other.target = targets[i];
        other.identity = p.identity;
        other.step = QStringLiteral("connect");
        other.verdict = Verdict::Skipped;
        // An answered device with a serial that was not asked for is skipped without a note.
        if (!p.asked) {
            choice.notes.append(QStringLiteral("%1 skipped, its serial is unknown: %2")
                                    .arg(targets[i].port, p.why));
        }
        choice.left.push_back(other);
    }
    return choice;
}

}  // namespace kvu::ctl
