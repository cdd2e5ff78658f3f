// The Device menu: every attached device by serial number and USB location, the one the link
// goes to checked, and the choice of another one.
#include <QAction>
#include <QActionGroup>
#include <QFileInfo>
#include <QMenu>

#include <spdlog/spdlog.h>

#include "logging/log_format.h"
#include "ui/main_dialog.h"

namespace {

QString deviceItemText(const kvu::AttachedKvu& device) {
    const QString serial =
        device.serial.isEmpty() ? QStringLiteral("(no serial number)") : device.serial;
    return QStringLiteral("%1 at %2 (%3)")
        .arg(serial, device.location, QFileInfo(device.port).fileName());
}

}  // namespace

void CKVUUtilityDlg::OnDeviceMenuShow() {
    spdlog::debug("{}", "CKVUUtilityDlg::OnDeviceMenuShow");
    for (QActionGroup* group : m_pDeviceMenu->findChildren<QActionGroup*>()) {
        delete group;
    }
    m_pDeviceMenu->clear();
    auto addNote = [this](const QString& text) {
        QAction* note = m_pDeviceMenu->addAction(text);
        note->setEnabled(false);
    };
    if (!m_choice) {
        // A port named on the command line (or the built-in simulator) is the only one used.
        addNote(m_options.port.isEmpty() ? QStringLiteral("(chosen on the command line)")
                                         : m_options.port);
        return;
    }
    if (isBusy()) {
        addNote(QStringLiteral("(busy)"));
        return;
    }
    std::vector<kvu::AttachedKvu> devices;
    {
        // The other devices are asked for their serial numbers: no attempt of the timer
        // meanwhile.
        BusyScope busy(*this);
        devices = m_choice->list(m_bConnected ? m_strComPort : QString(), m_strSerial,
                                 [this] { PumpWhileWaiting(); });
    }
    if (devices.empty()) {
        addNote(QStringLiteral("(no device attached)"));
        return;
    }
    auto* group = new QActionGroup(m_pDeviceMenu);
    group->setExclusive(true);
    for (const kvu::AttachedKvu& device : devices) {
        QAction* item = m_pDeviceMenu->addAction(deviceItemText(device));
        item->setCheckable(true);
        item->setChecked(device.current);
        item->setActionGroup(group);
        item->setProperty("location", device.location);
        const QString location = device.location;
        connect(item, &QAction::triggered, this, [this, location] { OnDeviceChoose(location); });
    }
}

void CKVUUtilityDlg::OnDeviceChoose(const QString& location) {
    spdlog::info("{} location:{}", "CKVUUtilityDlg::OnDeviceChoose", location);
    if (!m_choice || isBusy() || isModalOpen() || location.isEmpty()) {
        return;
    }
    m_choice->choose(location);
    if (m_bConnected && m_choice->locationOf(m_strComPort) == location) {
        return;  // the link already goes there
    }
    if (m_bConnected) {
        // The link ends here; the groups stay as they are until the chosen device's values
        // come, and what becomes of unwritten edits is decided then.
        m_link->disconnect();
        m_bConnected = false;
        DisplayKvuInfo();
    }
    if (MayLookForDevice()) {
        ComPortOpenProcess();
    }
}
