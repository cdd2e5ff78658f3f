// Windows discovery: the SetupAPI walk, judged and logged by the shared port tests.
#include "discovery/com_list.h"

#include "discovery/port_match.h"
#include "discovery/setupapi_com_ports.h"
#include "logging/log_format.h"

#include <spdlog/spdlog.h>

namespace kvu {

namespace {

constexpr const char* kEnumKVUCommPort = "CGetComList::EnumKVUCommPort";

// Turns each walk failure into the debug line that names the SetupAPI call that failed.
// GetClassDevs gives the same text the Linux path logs when the tty class is missing.
void logFailure(win::ComPortFailure failure) {
    switch (failure) {
        case win::ComPortFailure::GetClassDevs:
            spdlog::debug("{} SetupDiGetClassDevs fail", kEnumKVUCommPort);
            break;
        case win::ComPortFailure::OpenDevRegKey:
            spdlog::debug("{} SetupDiOpenDevRegKey fail", kEnumKVUCommPort);
            break;
        case win::ComPortFailure::QueryPortName:
            spdlog::debug("{} RegQueryValueEx fail", kEnumKVUCommPort);
            break;
        case win::ComPortFailure::GetParent:
            spdlog::debug("{} SetupDiGetDeviceProperty fail", kEnumKVUCommPort);
            break;
        case win::ComPortFailure::GetHardwareIds:
            spdlog::debug("{} SetupDiGetDeviceRegistryProperty fail1", kEnumKVUCommPort);
            break;
    }
}

// Converts the wide strings of one walked port into the shared SerialPortInfo, so matchKvuPort
// judges Windows and Linux ports by the same tests. The initializer is positional and must follow
// the order of SerialPortInfo's fields.
SerialPortInfo toInfo(const win::ComPortIds& ids) {
    return SerialPortInfo{
        QString::fromStdWString(ids.portName), QString::fromStdWString(ids.parentInstanceId),
        QString::fromStdWString(ids.firstHardwareId), QString::fromStdWString(ids.location)};
}

}  // namespace

// Only the port names from list() are appended. Ports already in the list stay, and the returned
// count covers this walk alone.
int KvuPortList::enumerate(QStringList& ports) {
    const std::vector<KvuPort> found = list();
    for (const KvuPort& port : found) {
        ports.append(port.port);
    }
    return static_cast<int>(found.size());
}

// Windows has no environment override, so the configured list is the plain one.
std::vector<KvuPort> KvuPortList::listConfigured() {
    return list();
}

std::vector<KvuPort> KvuPortList::list() {
    std::vector<KvuPort> found;
    win::ComPortVisitor visitor;
    visitor.failed = logFailure;
    // The hub is judged before the hardware ids are read, so a port behind another parent
    // never reaches that read.
    visitor.acceptParent = [](const win::ComPortIds& ids) {
        return matchKvuHub(QString::fromStdWString(ids.parentInstanceId));
    };
    // Captures found by reference; this is safe because the callback runs only inside walkComPorts
    // below.
    visitor.port = [&](const win::ComPortIds& ids) {
        const SerialPortInfo info = toInfo(ids);
        if (matchKvuPort(info)) {
            found.push_back({info.portName, info.location});
        }
    };
    // When the walk reports failure, any port gathered before the failure is dropped and the
    // result is empty.
    if (!win::walkComPorts(visitor)) {
        return {};
    }
    return found;
}

}  // namespace kvu
