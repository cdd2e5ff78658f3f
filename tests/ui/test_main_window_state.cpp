// The main window right after start: enabled states, group enabling, menu, fonts, frame.
#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <set>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/dialog_font.h"
#include "ui/dialog_units.h"

namespace kvu::test {
namespace {

// Labels, edits, lists and preset buttons of each group, index nNo.
const std::vector<std::vector<int>> kGroupControls = {
    {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011},
    {1012, 1013, 1014, 1015, 1016, 1019, 1020, 1021, 1022, 1023, 1017, 1018},
    {1024, 1025, 1026, 1027, 1028, 1031, 1032, 1033, 1034, 1035, 1029, 1030},
    {1036, 1037, 1038, 1039, 1040, 1043, 1044, 1045, 1046, 1047, 1041, 1042},
    {1055, 1056, 1063, 1060, 1057, 1058, 1064, 1059, 1053, 1054},
};
// Erase, Reload and Write, the buttons that MainButtonsEnable switches as one set.
const std::vector<int> kMainButtons = {1062, 1050, 1051};

// Collects the ids from all the lists whose controls are enabled. As a std::set, the result
// compares without regard to order, and an id listed twice counts once. Each id must name a
// control the dialog has, because the returned widget is used directly.
std::set<int> enabledAmong(const CKVUUtilityDlg& dlg, const std::vector<std::vector<int>>& sets) {
    std::set<int> enabled;
    for (const auto& ids : sets) {
        for (const int id : ids) {
            if (dlg.control(id)->isEnabled()) {
                enabled.insert(id);
            }
        }
    }
    return enabled;
}

}  // namespace

// Checks the dialog as it is after construction alone: the status reads "Disconnected", the port
// field is empty, and no group control is enabled. The main buttons and the MCU ID, firmware and
// serial fields (1048, 1049, 1065) are disabled.
TEST_F(MainWindowTest, StartsInTheDisconnectedDisplay) {
    EXPECT_EQ(qobject_cast<QLineEdit*>(control(1052))->text(), QStringLiteral("Disconnected"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(control(1061))->text(), QString());
    EXPECT_TRUE(enabledAmong(*dlg_, kGroupControls).empty());
    for (const int id : kMainButtons) {
        EXPECT_FALSE(control(id)->isEnabled()) << id;
    }
    for (const int id : {1048, 1049, 1065}) {
        EXPECT_FALSE(control(id)->isEnabled()) << id;
    }
    // The WWAN frames stay enabled; the Wi-Fi frame is disabled from the start.
    for (const int id : {1073, 1074, 1075, 1076}) {
        EXPECT_TRUE(control(id)->isEnabled()) << id;
    }
    EXPECT_FALSE(control(1077)->isEnabled());
    // Unlike the device fields, the status field starts enabled.
    EXPECT_TRUE(control(1052)->isEnabled());

    struct MenuState {
        int id;
        bool enabled;
    };
    // Load and Save start disabled, while Exit and About start enabled. ASSERT_NE ends the test on
    // a missing action before it is dereferenced.
    for (const MenuState m : {MenuState{32773, false}, MenuState{57603, false},
                              MenuState{32771, true}, MenuState{32772, true}}) {
        ASSERT_NE(dlg_->menuAction(m.id), nullptr) << m.id;
        EXPECT_EQ(dlg_->menuAction(m.id)->isEnabled(), m.enabled) << m.id;
    }
}

// Each pass enables one group and checks that exactly that group's ids are enabled among all 58
// group controls. It then disables the group and checks that none are left enabled, so every pass
// starts from the empty state.
TEST_F(MainWindowTest, EnableGroupUiSwitchesExactlyThatGroup) {
    for (int nNo = 0; nNo < 5; ++nNo) {
        SCOPED_TRACE(nNo);
        dlg_->EnableGroupUI(nNo, true);
        const std::set<int> want(kGroupControls[nNo].begin(), kGroupControls[nNo].end());
        EXPECT_EQ(enabledAmong(*dlg_, kGroupControls), want);
        // Frames are never touched.
        for (const int id : {1073, 1074, 1075, 1076}) {
            EXPECT_TRUE(control(id)->isEnabled()) << id;
        }
        EXPECT_FALSE(control(1077)->isEnabled());
        dlg_->EnableGroupUI(nNo, false);
        EXPECT_TRUE(enabledAmong(*dlg_, kGroupControls).empty());
    }
}

// All five groups are enabled first, so that an index outside 0 to 4 can be seen to change
// nothing.
TEST_F(MainWindowTest, EnableGroupUiOutsideTheGroupsOnlyLogs) {
    for (int nNo = 0; nNo < 5; ++nNo) {
        dlg_->EnableGroupUI(nNo, true);
    }
    for (const int nNo : {5, -1}) {
        SCOPED_TRACE(nNo);
        LogCapture log;
        dlg_->EnableGroupUI(nNo, false);
        // The log holds the index plus one: 5 logs "nNo:6" and -1 logs "nNo:0".
        EXPECT_EQ(log.texts(), (std::vector<std::string>{"CKVUUtilityDlg::EnableGroupUI nNo:" +
                                                         std::to_string(nNo + 1)}));
        // Four WWAN groups of 12 controls plus the Wi-Fi group's 10 gives 58, all still enabled.
        EXPECT_EQ(enabledAmong(*dlg_, kGroupControls).size(), 4u * 12u + 10u);
    }
}

// One LogCapture spans every call, so both debug messages are checked together at the end.
TEST_F(MainWindowTest, MainButtonsAndLoadSaveFollowTheirSwitches) {
    LogCapture log;
    dlg_->MainButtonsEnable(true);
    for (const int id : kMainButtons) {
        EXPECT_TRUE(control(id)->isEnabled()) << id;
    }
    dlg_->LoadSaveMenuEnable(true);
    EXPECT_TRUE(dlg_->menuAction(32773)->isEnabled());
    EXPECT_TRUE(dlg_->menuAction(57603)->isEnabled());
    dlg_->LoadSaveMenuEnable(false);
    EXPECT_FALSE(dlg_->menuAction(32773)->isEnabled());
    EXPECT_FALSE(dlg_->menuAction(57603)->isEnabled());
    // Exit and About are never switched.
    EXPECT_TRUE(dlg_->menuAction(32771)->isEnabled());
    EXPECT_TRUE(dlg_->menuAction(32772)->isEnabled());
    dlg_->MainButtonsEnable(false);
    for (const int id : kMainButtons) {
        EXPECT_FALSE(control(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(log.contains(spdlog::level::debug, "CKVUUtilityDlg::MainButtonsEnable"));
    EXPECT_TRUE(log.contains(spdlog::level::debug, "CKVUUtilityDlg::LoadSaveMenuEnable"));
}

// The menu bar holds File, Device and About in that order, and the Device entry's submenu must be
// the very menu that deviceMenu() returns.
TEST_F(MainWindowTest, MenuBarHoldsTheItemsInOrder) {
    const QList<QAction*> menus = dlg_->menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("File (&F)"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("Device (&D)"));
    EXPECT_EQ(menus[1]->menu(), dlg_->deviceMenu());
    EXPECT_EQ(menus[2]->text(), QStringLiteral("About (&A)"));

    struct Item {
        int id;
        const char* text;
    };
    const std::vector<Item> file = {
        {32773, "Load (&L)"}, {57603, "Save (&S)"}, {32771, "Exit (&X)"}};
    std::vector<QAction*> items;
    // Separators are dropped here, so that each command can be matched to the table by position,
    // action identity, commandId property and text.
    for (QAction* a : menus[0]->menu()->actions()) {
        if (!a->isSeparator()) {
            items.push_back(a);
        }
    }
    ASSERT_EQ(items.size(), file.size());
    for (std::size_t i = 0; i < file.size(); ++i) {
        SCOPED_TRACE(file[i].id);
        EXPECT_EQ(items[i], dlg_->menuAction(file[i].id));
        EXPECT_EQ(items[i]->property("commandId").toInt(), file[i].id);
        EXPECT_EQ(items[i]->text(), QString::fromUtf8(file[i].text));
    }
    // Load and Save are the first two positions, which is how they are switched.
    EXPECT_EQ(menus[0]->menu()->actions()[0], dlg_->menuAction(32773));
    EXPECT_EQ(menus[0]->menu()->actions()[1], dlg_->menuAction(57603));
    const QList<QAction*> about = menus[2]->menu()->actions();
    ASSERT_EQ(about.size(), 1);
    EXPECT_EQ(about[0]->text(), QStringLiteral("About Nalto KVU Utility (&A)"));
    EXPECT_EQ(about[0], dlg_->menuAction(32772));
}

// The status font must be the dialog font's family at twice its point size when "Disconnected"
// fits at that size. Otherwise it must be the largest half-point step that still fits.
TEST_F(MainWindowTest, StatusFontIsTwiceTheDialogFont) {
    const QFont dialog = dlg_->font();
    const QFont status = control(1052)->font();
    ASSERT_NE(dlg_->statusFont(), nullptr);
    EXPECT_EQ(status, *dlg_->statusFont());
    EXPECT_EQ(status.family(), dialog.family());
    ASSERT_GT(dialog.pointSizeF(), 0);
    QFont doubled = dialog;
    doubled.setPointSizeF(2 * dialog.pointSizeF());
    auto* edit = qobject_cast<QLineEdit*>(control(1052));
    // The room for the text is the edit's content width less 4 pixels.
    const int room = edit->contentsRect().width() - 4;
    // Example: with a 9 pt dialog font, the first branch expects exactly 18 pt. In the other
    // branch, a 15.5 pt status font passes only if "Disconnected" fits at 15.5 pt and no longer
    // fits at 16 pt.
    if (QFontMetrics(doubled).horizontalAdvance(QStringLiteral("Disconnected")) <= room) {
        EXPECT_DOUBLE_EQ(status.pointSizeF(), 2 * dialog.pointSizeF());
    } else {
        // A font wider than the dialog font: the largest half-point size that fits.
        EXPECT_LT(status.pointSizeF(), 2 * dialog.pointSizeF());
        EXPECT_GT(status.pointSizeF(), dialog.pointSizeF());
        EXPECT_LE(QFontMetrics(status).horizontalAdvance(QStringLiteral("Disconnected")), room);
        QFont bigger = status;
        bigger.setPointSizeF(status.pointSizeF() + 0.5);
        EXPECT_GT(QFontMetrics(bigger).horizontalAdvance(QStringLiteral("Disconnected")), room);
    }
    // Only the horizontal bits of the alignment are compared, and they must say right-aligned.
    EXPECT_EQ(qobject_cast<QLineEdit*>(control(1052))->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    // Other controls keep the dialog font.
    EXPECT_EQ(control(1061)->font(), dialog);
}

// groupFont must be the WWAN1 frame's font. boldFont must have the same family and point size,
// differing only in its Black weight.
TEST_F(MainWindowTest, GroupFontsAreKeptForCaptions) {
    ASSERT_NE(dlg_->groupFont(), nullptr);
    ASSERT_NE(dlg_->boldFont(), nullptr);
    EXPECT_EQ(*dlg_->groupFont(), control(1073)->font());
    EXPECT_EQ(dlg_->boldFont()->weight(), QFont::Black);
    EXPECT_EQ(dlg_->boldFont()->family(), dlg_->groupFont()->family());
    EXPECT_EQ(dlg_->boldFont()->pointSizeF(), dlg_->groupFont()->pointSizeF());
    // Not applied at start-up: the captions keep the dialog font.
    EXPECT_NE(control(1073)->font().weight(), QFont::Black);
}

// Checks the caption and the dialog font, and that the window has a close button but no minimize
// or maximize button.
TEST_F(MainWindowTest, WindowIsAFixedSizeDialogWithTheProgramCaption) {
    EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Nalto KVU Utility"));
    EXPECT_EQ(dlg_->font(), ui::dialogFont());
    const Qt::WindowFlags flags = dlg_->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    // The window is shown before anything is measured, so the sizes are those of the visible
    // window.
    dlg_->show();
    const QWidget* client = dlg_->findChild<QWidget*>(QStringLiteral("client"));
    ASSERT_NE(client, nullptr);
    const ui::DialogBaseUnits units = dlg_->baseUnits();
    // The client widget is 528 by 280 dialog units, converted to pixels with the dialog's own base
    // units.
    EXPECT_EQ(client->size(), QSize(ui::dluToPixelsX(528, units), ui::dluToPixelsY(280, units)));
    // Equal minimum and maximum sizes keep the window at one fixed size.
    EXPECT_EQ(dlg_->minimumSize(), dlg_->maximumSize());
    // The height holds only the client and the menu bar, with no status bar or other strip.
    EXPECT_EQ(dlg_->height(), client->height() + dlg_->menuBar()->height());
}

TEST_F(MainWindowTest, BaseUnitsComeFromTheDialogFont) {
    const QFontMetrics metrics(dlg_->font());
    const int alphabet = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The horizontal unit is half the average letter width, rounded up, in integer arithmetic.
    // Example: an alphabet 364 pixels wide gives 364 / 26 = 14, and (14 + 1) / 2 = 7.
    EXPECT_EQ(dlg_->baseUnits().x, (alphabet / 26 + 1) / 2);
    // The vertical unit is the font's full line height in pixels.
    EXPECT_EQ(dlg_->baseUnits().y, metrics.height());
}

}  // namespace kvu::test
