// The window with a device: connecting by itself, the device box, the five groups filled from
// the device, the loss and return of the device, and the operator's edits marking groups.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <array>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "tests/support/log_capture.h"
#include "tests/ui/device_window_fixture.h"
#include "tests/ui/group_control_ids.h"
#include "ui/control_ids.h"

namespace kvu::test {
namespace {

using namespace kvu::ui;

// Group titles in group order, indexed by nNo: 0 to 3 are WWAN1 to WWAN4 and 4 is Wi-Fi;
// expectMarked compares each box title against these, with or without " (Changed)".
const char* const kCaptions[] = {"WWAN1", "WWAN2", "WWAN3", "WWAN4", "Wi-Fi"};

// Builds on DeviceWindowTest with checks that read the five groups, their marks and the device box
// straight from the window's controls.
class DeviceWindow : public DeviceWindowTest {
  protected:
    // Every group shows the device's values and none is marked.
    void expectGroupsShow(const sim::DeviceState& s) {
        // The four WWAN groups come through the kApn, kUser, kPassword, kPdp and kAuth tables, all
        // indexed alike by group.
        for (std::size_t i = 0; i < 4; ++i) {
            // Traces the group number as the window counts it, so i = 0 shows as 1 and matches the
            // WWAN1 caption.
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(edit(kApn[i])->text().toStdString(), s.wwan[i].apn);
            EXPECT_EQ(edit(kUser[i])->text().toStdString(), s.wwan[i].user);
            EXPECT_EQ(edit(kPassword[i])->text().toStdString(), s.wwan[i].pw);
            // The device gives list choices as digit strings and std::stoi turns them into the
            // expected index, so pdp "1" expects the second entry of the list.
            EXPECT_EQ(combo(kPdp[i])->currentIndex(), std::stoi(s.wwan[i].pdp));
            EXPECT_EQ(combo(kAuth[i])->currentIndex(), std::stoi(s.wwan[i].auth));
        }
        EXPECT_EQ(edit(IDC_SSID)->text().toStdString(), s.wifi.ssid);
        EXPECT_EQ(edit(IDC_PASSPHRASE)->text().toStdString(), s.wifi.pw);
        EXPECT_EQ(combo(IDC_SECURITY)->currentIndex(), std::stoi(s.wifi.sec));
        EXPECT_EQ(combo(IDC_KEYFORMAT)->currentIndex(), std::stoi(s.wifi.pwType));
        // Values the program draws from the device must leave every group unmarked.
        expectMarked({false, false, false, false, false});
    }

    // One array covers all three signs of a mark: the changed flag, the title and the font weight.
    // Entries 0 to 3 are the WWAN groups and entry 4 is Wi-Fi.
    void expectMarked(const std::array<bool, 5>& marked) {
        for (int nNo = 0; nNo < 5; ++nNo) {
            SCOPED_TRACE(kCaptions[nNo]);
            const bool on = marked[static_cast<std::size_t>(nNo)];
            EXPECT_EQ(dlg_->isChanged(nNo), on);
            QGroupBox* frame = box(kGroupBoxes[static_cast<std::size_t>(nNo)]);
            const QString caption = QString::fromUtf8(kCaptions[nNo]);
            // A marked group's title gets the suffix, so group 1 reads "WWAN2 (Changed)".
            EXPECT_EQ(frame->title(), on ? caption + " (Changed)" : caption);
            // Marked groups are drawn Black. Unmarked ones must fall back to the weight of the
            // window's own group font, not to some fixed weight.
            EXPECT_EQ(frame->font().weight(), on ? QFont::Black : dlg_->groupFont()->weight());
        }
    }

    // Checks a sample of controls rather than every one: the three info fields, the three device
    // buttons, the first and last WWAN fields, two Wi-Fi fields and the first and last preset
    // buttons.
    void expectDeviceBoxEnabled(bool enabled) {
        for (const int id :
             {IDC_FW_VERSION, IDC_MCUID, IDC_SERIAL, IDC_ERASE, IDC_RELOAD, IDC_WRITE, IDC_APN1,
              IDC_PASSWORD4, IDC_SSID, IDC_KEYFORMAT, IDC_LOADPRESET1, IDC_SAVEPRESET5}) {
            EXPECT_EQ(dlg_->control(id)->isEnabled(), enabled) << id;
        }
        // The first menu of the menu bar is the File menu, and its first two items must follow the
        // connection state as the controls do.
        const QList<QAction*> file = dlg_->menuBar()->actions().first()->menu()->actions();
        EXPECT_EQ(file[0]->isEnabled(), enabled);
        EXPECT_EQ(file[1]->isEnabled(), enabled);
    }
};

TEST_F(DeviceWindow, ConnectsByItselfAboutASecondAfterOpening) {
    startDevice();
    openWindow();
    // The window sets up its own log file; what it wrote so far is there.
    spdlog::default_logger()->flush();
    // The log file sits in the fixture's scratch folder, under the name the window gives it.
    QFile file(scratch_.filePath(QStringLiteral("Nalto_KVU_Utility_log.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The startup line carries the timer id, so the id written to the file must equal the one the
    // window reports.
    EXPECT_TRUE(
        file.readAll().contains(QStringLiteral("[info] CKVUUtilityDlg::OnInitDialog SetTimer:%1")
                                    .arg(dlg_->timerId())
                                    .toUtf8()));
    // A zero id would mean no timer was started, and nothing would ever connect by itself.
    EXPECT_NE(dlg_->timerId(), 0);
    // The capture starts after opening, so the lines below are those of the connection, not of
    // startup.
    LogCapture log;
    ASSERT_TRUE(waitConnected());
    // Measured on the fixture's started_ clock, which runs from the window's opening.
    const qint64 elapsed = started_.elapsed();
    // The first look comes with the first tick, one second after the window opened.
    EXPECT_GE(elapsed, 900);
    // The upper bound leaves room for a loaded machine while still failing a window that never
    // connects on its own.
    EXPECT_LT(elapsed, 2500);

    EXPECT_EQ(edit(IDC_STATUS)->text(), "Connected");
    // The port field wraps the device's link path in parentheses.
    EXPECT_EQ(edit(IDC_COMPORT)->text(), "(" + linkPath_ + ")");
    // Version, MCU id and serial are the sample device's answers to its queries.
    EXPECT_EQ(edit(IDC_FW_VERSION)->text(), "3.2.1");
    EXPECT_EQ(edit(IDC_MCUID)->text(), "00AB12CD");
    EXPECT_EQ(edit(IDC_SERIAL)->text(), "KV000777");
    expectDeviceBoxEnabled(true);
    expectGroupsShow(sampleDeviceState());
    // After connecting, focus rests on the WWAN1 Load Preset button.
    EXPECT_EQ(QApplication::focusWidget(), dlg_->control(IDC_LOADPRESET1));

    EXPECT_TRUE(log.contains(spdlog::level::info, "CKVUUtilityDlg::DisplayKvuInfo: connect"));
    // An APN is logged in clear, but passwords and the passphrase are logged as eight asterisks
    // whatever their length.
    EXPECT_TRUE(log.contains(spdlog::level::info, "Display WWAN 2 APN apn2.example"));
    EXPECT_TRUE(log.contains(spdlog::level::info, "Display WWAN 2 password ********"));
    EXPECT_TRUE(log.contains(spdlog::level::info, "Display WiFi passphrase ********"));
    // Filling the Wi-Fi fields runs their change handler, which logs that the change came from
    // code; that is why the group stays unmarked.
    EXPECT_TRUE(
        log.contains(spdlog::level::debug, "CKVUUtilityDlg::OnEnChangeWifi m_bChangeByCode"));
    // Together with the masked lines above, these fragments must reach no captured line at any
    // level.
    EXPECT_FALSE(log.anyContains("-secret"));
    EXPECT_FALSE(log.anyContains("Phrase-Canary"));
}

TEST_F(DeviceWindow, LossShowsDisconnectedAndReturnReconnectsAndRereads) {
    startDevice();
    openWindow();
    ASSERT_TRUE(waitConnected());
    // An edit that was never written: the return of the same device keeps it.
    QTest::keyClicks(edit(IDC_APN1), "-edited");
    // Typing into APN1 marks WWAN1 alone.
    expectMarked({true, false, false, false, false});

    LogCapture log;
    // hangUp takes the device off the line. The window gets two seconds to notice.
    device_->hangUp();
    ASSERT_TRUE(waitConnected(false, 2000));
    EXPECT_TRUE(log.contains(spdlog::level::info, "CKVUUtilityDlg::OnCloseKvuSerial"));
    EXPECT_TRUE(log.contains(spdlog::level::info, "CKVUUtilityDlg::DisplayKvuInfo: disconnect"));
    EXPECT_EQ(edit(IDC_STATUS)->text(), "Disconnected");
    // The port field is emptied, but the info fields keep their last values.
    EXPECT_EQ(edit(IDC_COMPORT)->text(), "");
    // Greyed but still readable.
    EXPECT_EQ(edit(IDC_FW_VERSION)->text(), "3.2.1");
    EXPECT_EQ(edit(IDC_MCUID)->text(), "00AB12CD");
    EXPECT_EQ(edit(IDC_SERIAL)->text(), "KV000777");
    expectDeviceBoxEnabled(false);
    // After the loss the window's channel holds no open port.
    EXPECT_FALSE(dlg_->link().channel().isOpen());
    // Disabling leaves the mark alone.
    expectMarked({true, false, false, false, false});

    // Clearing here means received() below holds only the commands of the reconnection.
    device_->clearReceived();
    ASSERT_TRUE(device_->replug());
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(waitConnected(true, 3000));
    // Timed from the replug itself, not from the loss.
    EXPECT_LT(back.elapsed(), 2500);
    // A reconnection sends exactly three queries in this order, each ended by CR: version, serial
    // number, settings.
    EXPECT_EQ(device_->received(), (std::vector<std::string>{"ver\r", "serial\r", "get\r"}));
    expectDeviceBoxEnabled(true);
    // The marked group keeps what was typed instead of taking the device's value.
    EXPECT_EQ(edit(IDC_APN1)->text(), "apn1.example-edited");
    expectMarked({true, false, false, false, false});
    // Unmarked groups show the device's values again.
    EXPECT_EQ(edit(IDC_APN2)->text(), "apn2.example");
    EXPECT_EQ(edit(IDC_SSID)->text(), "Plant-WLAN");
}

// What becomes of unwritten edits when the line comes back: the device that held them keeps
// them (only its unmarked groups are read anew); another device, or one without a serial
// number, replaces them, and the window says which were discarded.
TEST_F(DeviceWindow, ReturningDeviceKeepsUnwrittenEditsOnlyWhenItIsTheSameOne) {
    // How the device comes back after the loss.
    enum class Back { SameDevice, OtherSerial, NoSerial };
    struct Case {
        const char* name;
        Back back;
        // Whether the typed entries survive the return.
        bool kept;
    };
    const Case cases[] = {
        {"the same device replugged", Back::SameDevice, true},
        {"another device on the same line", Back::OtherSerial, false},
        {"a device without a serial number replugged", Back::NoSerial, false},
    };
    // Each case builds a new device and a new window, so no marks or state carry over from the
    // previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DeviceState first = sampleDeviceState();
        // With the serial cleared, even the same device replugged cannot be recognised as the one
        // that held the edits.
        if (c.back == Back::NoSerial) {
            first.serial.clear();
        }
        // The window is destroyed before the device it talks to, and both are made anew.
        dlg_.reset();
        device_.reset();
        startDevice(first);
        openWindow();
        ASSERT_TRUE(waitConnected());
        // These two edits mark WWAN2 (index 1) and Wi-Fi (index 4).
        QTest::keyClicks(edit(IDC_USERNAME2), "-typed");
        QTest::keyClicks(edit(IDC_SSID), "-typed");
        expectMarked({false, true, false, false, true});

        // The device's values change while it is away, the typed groups included.
        sim::DeviceState later = first;
        later.wwan[0].apn = "apn1.changed";
        later.wwan[1].user = "user2.changed";
        later.wifi.ssid = "Changed-WLAN";
        // The loss must show before the return, or the window would never see a reconnection.
        device_->hangUp();
        ASSERT_TRUE(waitConnected(false));
        LogCapture log;
        // A fresh simulator with another serial number takes the place of the old one.
        if (c.back == Back::OtherSerial) {
            later.serial = "KV000888";
            device_.reset();
            startDevice(later);
        } else {
            // The same simulator takes the changed values, clears its record of commands and is
            // plugged back in.
            device_->setState(later);
            device_->clearReceived();
            ASSERT_TRUE(device_->replug());
        }
        ASSERT_TRUE(waitConnected());
        // Every kind of return triggers the same three queries.
        EXPECT_EQ(device_->received(), (std::vector<std::string>{"ver\r", "serial\r", "get\r"}));
        // An unmarked group always shows what the device holds now.
        EXPECT_EQ(edit(IDC_APN1)->text(), "apn1.changed");
        if (c.kept) {
            EXPECT_EQ(edit(IDC_USERNAME2)->text(), "user2-typed");
            EXPECT_EQ(edit(IDC_SSID)->text(), "Plant-WLAN-typed");
            expectMarked({false, true, false, false, true});
            // A kept return shows no notice.
            EXPECT_EQ(edit(IDC_NOTICE)->text(), "");
            // The log names the kept groups in group order.
            EXPECT_TRUE(log.contains(spdlog::level::info,
                                     "CKVUUtilityDlg::RedrawAfterConnect Same device again: "
                                     "unwritten WWAN2, Wi-Fi kept."));
            // Reload still replaces everything.
            QTest::mouseClick(dlg_->control(IDC_RELOAD), Qt::LeftButton);
            // After Reload both groups show the device's current values and no group is marked.
            expectGroupsShow(later);
        } else {
            // Every group shows the later values and none stays marked.
            expectGroupsShow(later);
            // The notice names the discarded groups in group order, the same way the kept message
            // does.
            const std::string notice =
                "Another device connected: unwritten WWAN2, Wi-Fi discarded.";
            EXPECT_EQ(edit(IDC_NOTICE)->text().toStdString(), notice);
            EXPECT_TRUE(
                log.contains(spdlog::level::info, "CKVUUtilityDlg::RedrawAfterConnect " + notice));
        }
        // A "discarded" line in a case that keeps the edits is a failure.
        EXPECT_FALSE(log.anyContains("discarded") && c.kept);
    }
}

TEST_F(DeviceWindow, OperatorEditsMarkOnlyTheirGroup) {
    startDevice();
    openWindow();
    ASSERT_TRUE(waitConnected());
    LogCapture log;

    // A single typed character marks WWAN3 alone.
    QTest::keyClicks(edit(IDC_USERNAME3), "x");
    expectMarked({false, false, true, false, false});

    // A list choice by the operator marks; a selection made by code does not.
    combo(IDC_AUTHTYPE2)->setCurrentIndex(0);
    expectMarked({false, false, true, false, false});
    combo(IDC_AUTHTYPE2)->setFocus();
    // An arrow key on the focused list changes its choice as the operator would, and that marks
    // WWAN2.
    QTest::keyClick(combo(IDC_AUTHTYPE2), Qt::Key_Down);
    expectMarked({false, true, true, false, false});

    combo(IDC_KEYFORMAT)->setFocus();
    // The key format list belongs to the Wi-Fi group, so this marks group 4.
    QTest::keyClick(combo(IDC_KEYFORMAT), Qt::Key_Down);
    expectMarked({false, true, true, false, true});
    // Two typed characters mean two more Wi-Fi changes.
    QTest::keyClicks(edit(IDC_PASSPHRASE), "ab");
    int firstMark = 0;
    int later = 0;
    // Whole log lines are counted. The first Wi-Fi change, from the key format, logs "bChanged =
    // TRUE" once, and each of the two passphrase characters logs the bare "bChanged". That gives
    // the counts 1 and 2.
    for (const std::string& text : log.texts()) {
        firstMark += text == "CKVUUtilityDlg::OnEnChangeWifi bChanged = TRUE";
        later += text == "CKVUUtilityDlg::OnEnChangeWifi bChanged";
    }
    EXPECT_EQ(firstMark, 1);
    EXPECT_EQ(later, 2);

    // Typing and deleting again leaves the group marked: the flag records that a change happened.
    QTest::keyClick(edit(IDC_APN4), Qt::Key_End);
    QTest::keyClick(edit(IDC_APN4), Qt::Key_A);
    QTest::keyClick(edit(IDC_APN4), Qt::Key_Backspace);
    // The text is back to the device's value, yet the group stays marked.
    EXPECT_EQ(edit(IDC_APN4)->text(), "apn4.example");
    expectMarked({false, true, true, true, true});

    // A picture of the connected window with marked groups, for the eye.
    QDir().mkpath(QStringLiteral(KVU_ARTIFACT_DIR));
    // The picture is saved as PNG into the artifact folder for someone to look at.
    EXPECT_TRUE(dlg_->grab().save(QStringLiteral(KVU_ARTIFACT_DIR "/connected-window.png"), "PNG"));
}

TEST_F(DeviceWindow, DigitFieldsOutsideTheirListShowNoSelectionAndReadBackAsMinusOne) {
    sim::DeviceState s = sampleDeviceState();
    // Each list has too few entries for these digits.
    s.wwan[0].auth = "5";
    s.wwan[1].pdp = "9";
    s.wifi.sec = "2";
    // No leading digit reads as 0.
    s.wwan[2].pdp = "x";  // no leading digit reads as 0
    startDevice(s);
    openWindow();
    ASSERT_TRUE(waitConnected());
    // An index outside the list selects nothing, so the list reports -1.
    EXPECT_EQ(combo(IDC_AUTHTYPE1)->currentIndex(), -1);
    EXPECT_EQ(combo(IDC_PDPTYPE2)->currentIndex(), -1);
    EXPECT_EQ(combo(IDC_SECURITY)->currentIndex(), -1);
    // The unreadable "x" selects the first entry.
    EXPECT_EQ(combo(IDC_PDPTYPE3)->currentIndex(), 0);
    // Copies each group's controls back into the window's records.
    for (int nNo = 0; nNo < 5; ++nNo) {
        dlg_->GetDataFromGroup(nNo);
    }
    // An empty selection is stored as the string "-1", not as the device's original digit.
    EXPECT_EQ(dlg_->wwanProfile(0).authType, "-1");
    EXPECT_EQ(dlg_->wwanProfile(1).pdpType, "-1");
    EXPECT_EQ(dlg_->wifiProfile().security, "-1");
    EXPECT_EQ(dlg_->wwanProfile(2).pdpType, "0");
    // A field that was in range comes back as the same digit.
    EXPECT_EQ(dlg_->wwanProfile(0).pdpType, "2");
    // Neither the out-of-range fill nor the read-back marks any group.
    expectMarked({false, false, false, false, false});
}

TEST_F(DeviceWindow, GroupCallsOutsideTheFiveGroupsOnlyLog) {
    startDevice();
    openWindow();
    ASSERT_TRUE(waitConnected());
    LogCapture log;
    // -1 and 5 fall just outside the groups 0 to 4.
    for (const int nNo : {-1, 5}) {
        dlg_->SetDataToGroup(nNo);
        dlg_->GetDataFromGroup(nNo);
        dlg_->EnableGroupUI(nNo, false);
    }
    // The log counts groups from 1, so -1 appears as "nNo:0" and 5 as "nNo:6". These six lines are
    // all that is written; nothing else happens.
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "CKVUUtilityDlg::SetDataToGroup nNo:0",
                               "CKVUUtilityDlg::GetDataFromGroup nNo:0",
                               "CKVUUtilityDlg::EnableGroupUI nNo:0",
                               "CKVUUtilityDlg::SetDataToGroup nNo:6",
                               "CKVUUtilityDlg::GetDataFromGroup nNo:6",
                               "CKVUUtilityDlg::EnableGroupUI nNo:6",
                           }));
    // The groups and their marks are untouched.
    expectGroupsShow(sampleDeviceState());
}

// A device that never answers: each attempt ends within the reply bound, the port is released
// every time, and the window stays disconnected and responsive.
TEST_F(DeviceWindow, SilentDeviceNeverLeavesThePortOpen) {
    sim::Faults silent;
    // With silentAll the simulator answers no query at all.
    silent.silentAll = true;
    startDevice(sampleDeviceState(), silent);
    openWindow();
    LogCapture log;
    // Up to six seconds for the first attempt to give up on the version query.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return log.anyContains("no answer to the version query"); }, 6000));
    EXPECT_FALSE(dlg_->isConnected());
    EXPECT_EQ(edit(IDC_STATUS)->text(), "Disconnected");
    EXPECT_FALSE(dlg_->link().channel().isOpen());
    // portIsFree checks from outside the window that nothing still holds the line.
    EXPECT_TRUE(portIsFree());
    expectDeviceBoxEnabled(false);

    std::string error;
    // Clearing the faults is enough: later attempts by the window connect without it being
    // reopened.
    ASSERT_TRUE(device_->setFaults({}, error)) << error;
    ASSERT_TRUE(waitConnected(true, 6000));
    expectGroupsShow(sampleDeviceState());
}

// While the connection sequence waits for the device, the window keeps handling its timers and
// paint events, but the window does not close under the conversation: it closes after it.
TEST_F(DeviceWindow, CloseDuringTheConnectionWaitsForItsEnd) {
    sim::Faults slow;
    // Each reply comes 400 ms late, which stretches the connection long enough for the closer to
    // catch it busy.
    slow.replyDelay = std::chrono::milliseconds(400);
    startDevice(sampleDeviceState(), slow);
    openWindow();
    bool busyAtClose = false;
    bool closedAtOnce = true;
    // Polls every 20 ms and closes the window at the first poll that finds it busy.
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (dlg_->isBusy()) {
            closer.stop();
            busyAtClose = true;
            dlg_->reject();
            // True only if the conversation ended by the time reject returned. The test expects it
            // still running.
            closedAtOnce = !dlg_->isBusy();
        }
    });
    closer.start();
    // The window hides only after the conversation ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg_->isVisible(); }, 6000));
    EXPECT_TRUE(busyAtClose);
    EXPECT_FALSE(closedAtOnce);
    // The close must still release the port.
    EXPECT_FALSE(dlg_->link().channel().isOpen());
    EXPECT_TRUE(portIsFree());
}

TEST_F(DeviceWindow, ClosingWhileConnectedReleasesThePort) {
    startDevice();
    openWindow();
    ASSERT_TRUE(waitConnected());
    // A connected window holds the port, so the check below shows that closing frees it.
    EXPECT_FALSE(portIsFree());
    // Closing takes effect before reject returns: the window is hidden and the channel stopped.
    dlg_->reject();
    EXPECT_FALSE(dlg_->isVisible());
    EXPECT_FALSE(dlg_->link().channel().isRunning());
    EXPECT_FALSE(dlg_->link().channel().isOpen());
    EXPECT_TRUE(portIsFree());
}

// Root opens any port, so this runs only for an ordinary user (as on a technician's desk).
TEST_F(DeviceWindow, PortWithoutPermissionSaysSoInThePortField) {
#ifdef _WIN32
    // On Windows the test is skipped.
    GTEST_SKIP() << "the permission bits of a POSIX tty and the hint about them: not on Windows";
#else
    // With effective user id 0 the chmod below would block nothing.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may open any port";
    }
    startDevice();
    const std::string line = device_->slavePath();
    // Mode 0 removes every permission from the device's line, so the window's open fails with
    // permission denied.
    ASSERT_EQ(::chmod(line.c_str(), 0), 0);
    openWindow();
    // The field shows the line's name and the reason in parentheses, in place of the link path.
    const QString hint = QStringLiteral("(ttyKVU: permission denied)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return edit(IDC_COMPORT)->text() == hint; }, 3000))
        << edit(IDC_COMPORT)->text().toStdString();
    // The tooltip points to the dialout group and udev rules as ways to get access.
    EXPECT_TRUE(edit(IDC_COMPORT)->toolTip().contains(QStringLiteral("dialout")));
    EXPECT_TRUE(edit(IDC_COMPORT)->toolTip().contains(QStringLiteral("udev")));
    EXPECT_FALSE(dlg_->isConnected());
    EXPECT_EQ(edit(IDC_STATUS)->text(), "Disconnected");

    // Owner read and write are enough for the window's next attempt to connect on its own.
    ASSERT_EQ(::chmod(line.c_str(), 0600), 0);
    ASSERT_TRUE(waitConnected(true, 3000));
    EXPECT_EQ(edit(IDC_COMPORT)->text(), "(" + linkPath_ + ")");
    // Once connected, the tooltip is back to the plain link path.
    EXPECT_EQ(edit(IDC_COMPORT)->toolTip(), linkPath_);
#endif
}

}  // namespace
}  // namespace kvu::test
