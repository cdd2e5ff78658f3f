// The choice among attached devices on a look-alike sysfs tree: the first one without a choice,
// the chosen one by its location, nothing while it is away; serial numbers asked of simulated
// devices on their own lines.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <memory>

#include "device/device_choice.h"
#include "sim/simulated_device.h"
#include "tests/discovery/sysfs_tree.h"
#include "tests/support/log_capture.h"

namespace kvu {
namespace {

using test::SysfsTree;
const QString kHub = QString(SysfsTree::kRootHub) + "/1-1";

// Two devices below one hub: ttyACM1 at 1-1.3, ttyACM0 at 1-1.4 (listed first, by name).
class ChoiceOnATree : public ::testing::Test {
  protected:
    void SetUp() override {
        tree_.usbDevice(kHub, "1a40", "0201", "0100");
        tree_.usbDevice(kHub + "/1-1.3", "0483", "5740", "0200");
        tree_.acmPort(kHub + "/1-1.3", "ttyACM1");
        tree_.usbDevice(kHub + "/1-1.4", "0483", "5740", "0200");
        tree_.acmPort(kHub + "/1-1.4", "ttyACM0");
        ASSERT_TRUE(tree_.ok());
    }
    KvuLister lister() const {
        return [this] { return KvuPortList::list(tree_.sysRoot(), tree_.devRoot()); };
    }
    SysfsTree tree_;
};

TEST_F(ChoiceOnATree, FindsTheFirstUntilAChoiceThenOnlyTheChosenOne) {
    DeviceChoice choice(lister());
    PortFinder finder = choice.finder();
    struct Step {
        const char* name;
        QString choose;  // empty: no new choice
        bool found;
        QString port;
    };
    const Step steps[] = {
        {"no choice: the first found", {}, true, tree_.port("ttyACM0")},
        {"the second by its location", "1-1.3", true, tree_.port("ttyACM1")},
        {"back to the first", "1-1.4", true, tree_.port("ttyACM0")},
        {"a location where nothing is: nothing, not another", "1-1.9", false, "unchanged"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (!s.choose.isEmpty()) {
            choice.choose(s.choose);
        }
        QString port = "unchanged";
        test::LogCapture log(spdlog::level::info);
        EXPECT_EQ(finder(port), s.found);
        EXPECT_EQ(port, s.port);
        if (s.found) {
            EXPECT_TRUE(log.contains(spdlog::level::info,
                                     "GetKvuComPort num:2, port:" + s.port.toStdString()));
        }
    }
    EXPECT_EQ(choice.locationOf(tree_.port("ttyACM1")), "1-1.3");
    EXPECT_EQ(choice.locationOf(tree_.port("ttyS0")), "");
}

TEST(DeviceChoiceListing, AsksTheOtherDevicesTheirSerialNumbers) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sys = dir.filePath("sys");
    const QString dev = dir.filePath("dev");
    ASSERT_TRUE(QDir().mkpath(sys) && QDir().mkpath(dev));
    const std::array<const char*, 2> serials = {"KV000111", "KV000222"};
    std::array<std::unique_ptr<sim::SimulatedDevice>, 2> devices;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        sim::DeviceConfig config;
        config.initial.serial = serials[i];
        config.linkPath = (dev + "/ttyKVU" + QString::number(i)).toStdString();
        config.usb = {sys.toStdString(), "1-1." + std::to_string(i + 1)};
        devices[i] = std::make_unique<sim::SimulatedDevice>(std::move(config));
        std::string error;
        ASSERT_TRUE(devices[i]->start(error)) << error;
    }
    DeviceChoice choice([sys, dev] { return KvuPortList::list(sys, dev); });

    // Nothing open: both are asked.
    std::vector<AttachedKvu> listed = choice.list({}, {});
    ASSERT_EQ(listed.size(), 2u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listed[i].port, dev + "/ttyKVU" + QString::number(i));
        EXPECT_EQ(listed[i].location.toStdString(), "1-1." + std::to_string(i + 1));
        EXPECT_EQ(listed[i].serial, serials[i]);
        EXPECT_FALSE(listed[i].current);
        EXPECT_EQ(devices[i]->received(), (std::vector<std::string>{"ver\r", "serial\r"}));
        devices[i]->clearReceived();
    }

    // The open link's device is taken as it is, and marked current; after a choice the chosen.
    listed = choice.list(dev + "/ttyKVU1", "as-connected");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].serial, "as-connected");
    EXPECT_TRUE(listed[1].current);
    EXPECT_FALSE(listed[0].current);
    EXPECT_TRUE(devices[1]->received().empty());
    EXPECT_EQ(devices[0]->received().size(), 2u);
    choice.choose("1-1.1");
    listed = choice.list(dev + "/ttyKVU1", "as-connected");
    EXPECT_TRUE(listed[0].current);
    EXPECT_FALSE(listed[1].current);

    // A device that does not answer has no serial number, and its line is closed again.
    devices[0]->hangUp();
    EXPECT_EQ(askSerialNumber(dev + "/ttyKVU0"), "");
}

}  // namespace
}  // namespace kvu
