/*
 * Works out which attached device a connection goes to, and lists every attached device with its
 * serial number. Each call takes a fresh snapshot from the lister, or from the host's configured
 * discovery when none was given. finder() turns the stored location choice into a port on each
 * call. list() asks every device that is not already open for its serial, each on a short-lived
 * line of its own.
 */
#include "device/device_choice.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "device/device_session.h"
#include "logging/log_format.h"

namespace kvu {

DeviceChoice::DeviceChoice(KvuLister lister) : lister_(std::move(lister)) {}

std::vector<KvuPort> DeviceChoice::attached() const {
    return lister_ ? lister_() : KvuPortList::listConfigured();
}

PortFinder DeviceChoice::finder() {
    // The lambda captures this, so this DeviceChoice must outlive whoever calls the finder.
    // chosen_ is read on every call, so choose() takes effect at the next connection attempt.
    return [this](QString& port) {
        spdlog::debug("{}", "CKVUUtilityDlg::GetKvuComPort");
        const std::vector<KvuPort> found = attached();
        if (found.empty()) {
            return false;
        }
        // Without a choice, the first port in the host's order wins. pick points into found, which
        // lives until the lambda returns.
        const KvuPort* pick = &found.front();
        if (!chosen_.isEmpty()) {
            pick = nullptr;
            for (const KvuPort& candidate : found) {
                if (candidate.location == chosen_) {
                    pick = &candidate;
                    break;
                }
            }
            if (pick == nullptr) {
                // The chosen device is away: the others are not taken in its place.
                return false;
            }
        }
        port = pick->port;
        spdlog::info("GetKvuComPort num:{}, port:{}", found.size(), port);
        return true;
    };
}

void DeviceChoice::choose(const QString& location) {
    spdlog::info("{} location:{}", "DeviceChoice::choose", location);
    chosen_ = location;
}

QString DeviceChoice::locationOf(const QString& port) const {
    for (const KvuPort& found : attached()) {
        if (found.port == port) {
            return found.location;
        }
    }
    return {};
}

std::vector<AttachedKvu> DeviceChoice::list(const QString& currentPort,
                                            const QString& currentSerial,
                                            const SerialChannel::WaitPump& pump) const {
    std::vector<AttachedKvu> devices;
    for (const KvuPort& found : attached()) {
        AttachedKvu device{found.port, found.location, {}, false};
        const bool open = !currentPort.isEmpty() && found.port == currentPort;
        device.serial = open ? currentSerial : askSerialNumber(found.port, pump);
        // With a choice, current follows the location even when the chosen device is not the open
        // one. For example, with "1-2" chosen and the open port at "1-3", the device at 1-2 is
        // marked current and the open one is not.
        device.current = chosen_.isEmpty() ? open : found.location == chosen_;
        devices.push_back(std::move(device));
    }
    return devices;
}

QString askSerialNumber(const QString& port, const SerialChannel::WaitPump& pump) {
    SerialChannel channel;
    protocol::DeviceSession session(channel);
    channel.setWaitPump(pump);
    if (!channel.initSerial(port)) {
        return {};
    }
    QString serial;
    // The version query is tried only once the receive thread runs. A device that stays silent
    // leaves the serial empty.
    if (channel.startRecvThread() && session.queryVersion()) {
        serial = session.identity().serial;
    }
    // Every path after a successful open reaches this line, so the port is released whether or not
    // the thread started or the query was answered.
    channel.stopRecvThread();  // closes the port as well
    return serial;
}

}  // namespace kvu
