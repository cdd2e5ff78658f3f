// Which of several attached devices the connections go to: every attached one with its serial
// number and where it is plugged in, and the operator's choice, which follows the device by its
// USB location across a replug. Without a choice the first device found is used, as always.
#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "discovery/com_list.h"
#include "discovery/port_finders.h"
#include "serial/serial_channel.h"

namespace kvu {

// The attached devices' ports and locations, in the host's order.
using KvuLister = std::function<std::vector<KvuPort>()>;

struct AttachedKvu {
    QString port;
    QString location;
    QString serial;  // empty when the device did not answer or has none
    bool current = false;
};

class DeviceChoice {
  public:
    // `lister` empty: the host's own discovery (KvuPortList::listConfigured).
    explicit DeviceChoice(KvuLister lister = {});

    // The finder for the connection supervisor: the chosen device's port while it is attached
    // (nothing while it is away), and without a choice the first device found. Logged as
    // discovery logs. Valid while this object lives.
    PortFinder finder();

    // Connections go to the device at this USB location from now on.
    void choose(const QString& location);
    QString chosenLocation() const { return chosen_; }
    // Where the device on `port` is plugged in; empty when no attached device has that port.
    QString locationOf(const QString& port) const;

    // Every attached device. The one on `currentPort` (the open link) is not asked again and
    // takes `currentSerial`; the others are asked on their own line ("ver", "serial"), with
    // `pump` run while a reply is awaited. `current` marks the chosen device, or without a
    // choice the one on `currentPort`.
    std::vector<AttachedKvu> list(const QString& currentPort, const QString& currentSerial,
                                  const SerialChannel::WaitPump& pump = {}) const;

  private:
    std::vector<KvuPort> attached() const;

    KvuLister lister_;
    QString chosen_;
};

// The serial number the device on `port` gives, asked on a line of its own that is closed
// again; empty when it cannot be opened or does not answer.
QString askSerialNumber(const QString& port, const SerialChannel::WaitPump& pump = {});

}  // namespace kvu
