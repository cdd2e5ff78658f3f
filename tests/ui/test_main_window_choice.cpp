// Several attached devices: the Device menu lists each by serial number and USB location, and
// choosing one moves the link there and back; each device's wire holds only its own
// conversation, and the choice follows its device across a replug.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>

#include <array>
#include <memory>
#include <string>

#include "discovery/com_list.h"
#include "tests/support/log_capture.h"
#include "tests/ui/device_window_fixture.h"
#include "ui/control_ids.h"

namespace kvu::test {
namespace {

using namespace kvu::ui;

// The commands a device receives, in order, when the window connects to it: version, serial, then
// get.
const std::vector<std::string> kConnect = {"ver\r", "serial\r", "get\r"};
// What a device hears when the window only asks who it is, as it does on opening the Device menu:
// version and serial, without get.
const std::vector<std::string> kAsked = {"ver\r", "serial\r"};

// Starts two simulated devices, each on its own line under a scratch dev directory and registered
// in a scratch sys tree at its own USB location, then opens the window without --port, with a port
// lister limited to those two directories.
class DeviceChoiceWindow : public DeviceWindowTest {
  protected:
    void SetUp() override {
        DeviceWindowTest::SetUp();
        sys_ = scratch_.filePath(QStringLiteral("sys"));
        dev_ = scratch_.filePath(QStringLiteral("dev"));
        ASSERT_TRUE(QDir().mkpath(sys_));
        ASSERT_TRUE(QDir().mkpath(dev_));
        for (std::size_t i = 0; i < devices_.size(); ++i) {
            sim::DeviceState state = sampleDeviceState();
            // The devices differ in serial number and in WWAN1's APN, so the fields show which one
            // is connected.
            state.serial = kSerials[i];
            state.wwan[0].apn = "apn-of-" + kSerials[i];
            sim::DeviceConfig config;
            config.initial = state;
            config.linkPath = (dev_ + "/ttyKVU" + QString::number(i + 1)).toStdString();
            config.usb = {sys_.toStdString(), kLocations[i]};
            devices_[i] = std::make_unique<sim::SimulatedDevice>(std::move(config));
            std::string error;
            ASSERT_TRUE(devices_[i]->start(error)) << error;
        }
        options_.commandLine = QStringLiteral("KVUUtility --log=DEBUG");
        options_.debugLog = true;
        const QString sys = sys_;
        const QString dev = dev_;
        // The last argument is the lister the window calls to find devices; it captures copies of
        // the two paths.
        dlg_ = std::make_unique<CKVUUtilityDlg>(options_, dialogs_, nullptr, PortFinder{},
                                                [sys, dev] { return KvuPortList::list(sys, dev); });
        dlg_->show();
    }
    void TearDown() override {
        // The window goes first so it lets go of its line before the devices are destroyed.
        dlg_.reset();
        for (auto& device : devices_) {
            device.reset();
        }
        DeviceWindowTest::TearDown();
    }

    // The Device menu as the operator opens it: its items' texts, the checked one marked "*".
    std::vector<std::string> openMenu() {
        // Popping the menu up is what makes the window ask the devices who they are (kAsked); the
        // items are read straight after, and the menu is left open.
        QMenu* menu = dlg_->deviceMenu();
        menu->popup(dlg_->mapToGlobal(QPoint(0, 0)));
        std::vector<std::string> items;
        for (QAction* item : menu->actions()) {
            items.push_back((item->isChecked() ? "* " : "") + item->text().toStdString());
        }
        return items;
    }
    void choose(std::size_t i) {
        QMenu* menu = dlg_->deviceMenu();
        for (QAction* item : menu->actions()) {
            // Items are found by their "location" property, not their text; triggering the item
            // and then hiding the menu stands for a click.
            if (item->property("location").toString().toStdString() == kLocations[i]) {
                item->trigger();
                menu->hide();
                return;
            }
        }
        ADD_FAILURE() << "no item for " << kLocations[i];
    }
    void clearWires() {
        for (auto& device : devices_) {
            // Forgets what each device has received so far, so the next check sees only new
            // traffic.
            device->clearReceived();
        }
    }
    // The expected item text, for example item(1, true) gives "* KV000888 at 1-1.2 (ttyKVU2)".
    std::string item(std::size_t i, bool checked) const {
        return std::string(checked ? "* " : "") + kSerials[i] + " at " + kLocations[i] +
               " (ttyKVU" + std::to_string(i + 1) + ")";
    }

    const std::array<std::string, 2> kSerials = {"KV000777", "KV000888"};
    const std::array<std::string, 2> kLocations = {"1-1.1", "1-1.2"};
    QString sys_;
    QString dev_;
    std::array<std::unique_ptr<sim::SimulatedDevice>, 2> devices_;
};

// Connects first to device 0, switches to device 1 while an edit is unwritten, then switches back,
// checking each time that only the chosen device's wire carries the conversation.
TEST_F(DeviceChoiceWindow, SwitchesToTheChosenDeviceAndBack) {
    // The default stays the first device found.
    ASSERT_TRUE(waitConnected());
    EXPECT_EQ(edit(IDC_SERIAL)->text().toStdString(), kSerials[0]);
    EXPECT_EQ(devices_[0]->received(), kConnect);
    EXPECT_TRUE(devices_[1]->received().empty());

    clearWires();
    EXPECT_EQ(openMenu(), (std::vector<std::string>{item(0, true), item(1, false)}));
    // Only the other device is asked who it is; the open link is not disturbed.
    EXPECT_TRUE(devices_[0]->received().empty());
    EXPECT_EQ(devices_[1]->received(), kAsked);

    // This makes WWAN2 unwritten; the switch discards it, the field shows device 1's "user2", and
    // the notice says so.
    QTest::keyClicks(edit(IDC_USERNAME2), "-typed");
    clearWires();
    LogCapture log;
    choose(1);
    ASSERT_TRUE(waitConnected());
    EXPECT_EQ(edit(IDC_SERIAL)->text().toStdString(), kSerials[1]);
    EXPECT_EQ(edit(IDC_APN1)->text(), "apn-of-KV000888");
    EXPECT_EQ(edit(IDC_USERNAME2)->text(), "user2");
    EXPECT_FALSE(dlg_->isChanged(1));
    EXPECT_EQ(edit(IDC_NOTICE)->text(), "Another device connected: unwritten WWAN2 discarded.");
    EXPECT_TRUE(devices_[0]->received().empty());
    EXPECT_EQ(devices_[1]->received(), kConnect);
    EXPECT_TRUE(log.contains(spdlog::level::info, "CKVUUtilityDlg::OnDeviceChoose location:1-1.2"));

    // The first device's line was given up.
    {
        // Opening device 0's line succeeds only once the window has closed it.
        SerialChannel probe;
        EXPECT_TRUE(probe.initSerial(dev_ + "/ttyKVU1"));
        probe.uninitSerial();
    }

    clearWires();
    EXPECT_EQ(openMenu(), (std::vector<std::string>{item(0, false), item(1, true)}));
    EXPECT_EQ(devices_[0]->received(), kAsked);
    EXPECT_TRUE(devices_[1]->received().empty());
    clearWires();
    choose(0);
    ASSERT_TRUE(waitConnected());
    EXPECT_EQ(edit(IDC_SERIAL)->text().toStdString(), kSerials[0]);
    EXPECT_EQ(edit(IDC_APN1)->text(), "apn-of-KV000777");
    EXPECT_EQ(devices_[0]->received(), kConnect);
    EXPECT_TRUE(devices_[1]->received().empty());
}

// Once the chosen device hangs up, the window waits for that device alone and reconnects to it
// when it returns.
TEST_F(DeviceChoiceWindow, TheChoiceFollowsItsDeviceAcrossAReplug) {
    ASSERT_TRUE(waitConnected());
    openMenu();
    choose(1);
    ASSERT_TRUE(waitConnected());
    ASSERT_EQ(edit(IDC_SERIAL)->text().toStdString(), kSerials[1]);

    devices_[1]->hangUp();
    ASSERT_TRUE(waitConnected(false));
    clearWires();
    // Two ticks and more with only the other device there: it is not taken instead.
    EXPECT_FALSE(waitConnected(true, 2500));
    EXPECT_TRUE(devices_[0]->received().empty());

    // The replug puts device 1 back on its line; the window reconnects to it with the full connect
    // sequence and leaves device 0 alone.
    ASSERT_TRUE(devices_[1]->replug());
    ASSERT_TRUE(waitConnected());
    EXPECT_EQ(edit(IDC_SERIAL)->text().toStdString(), kSerials[1]);
    EXPECT_EQ(devices_[1]->received(), kConnect);
    EXPECT_TRUE(devices_[0]->received().empty());
}

// Each of the two items must have text and be checkable, as the check mark marks the chosen
// device.
TEST_F(DeviceChoiceWindow, EveryMenuItemIsNamed) {
    ASSERT_TRUE(waitConnected());
    openMenu();
    const QList<QAction*> items = dlg_->deviceMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    for (QAction* action : items) {
        EXPECT_FALSE(action->text().isEmpty());
        EXPECT_TRUE(action->isCheckable());
    }
    dlg_->deviceMenu()->hide();
}

// With --port the window uses that port only: the menu names it and offers no choice.
using PortNamedWindow = DeviceWindowTest;

// With --port the menu holds one disabled item whose text is the port path, and opening it sends
// nothing to the device.
TEST_F(PortNamedWindow, DeviceMenuNamesThePortAndOffersNoChoice) {
    startDevice();
    openWindow();
    ASSERT_TRUE(waitConnected());
    device_->clearReceived();
    QMenu* menu = dlg_->deviceMenu();
    menu->popup(dlg_->mapToGlobal(QPoint(0, 0)));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), linkPath_);
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    menu->hide();
    EXPECT_TRUE(device_->received().empty());
}

}  // namespace
}  // namespace kvu::test
