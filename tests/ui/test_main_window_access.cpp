// The window as a screen reader meets it: every control's accessible name, role and group, the
// label tied to each field, the result dialog's text, and the events of a changing state.
#include <QAccessible>
#include <QAccessibleInterface>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/ui/device_window_fixture.h"
#include "ui/control_ids.h"
#include "ui/main_dialog_layout.h"
#include "ui/qt_dialog_service.h"
#include "ui/write_result_dialog.h"

namespace kvu::test {
namespace {

using namespace kvu::ui;

// Marks a control that sits in no group box; groupAround returns it when none of the five WWAN or
// Wi-Fi frames contains the control, so it must differ from every group id.
constexpr int kNone = -1;

// One row of what a screen reader should report for a control: its accessible name, its role, the
// group box found around it on screen, and the label linked to it through the Label relation. A
// label of IDC_STATIC means the label has no id of its own and is matched by its row instead.
struct Named {
    int id;
    std::string name;
    QAccessible::Role role;
    int group;  // the group box whose frame holds the control, or kNone
    int label;  // the label tied to it, 0 for none
};

using R = QAccessible::Role;

// Written out from what an operator hears, independently of the window's tables.
const std::vector<Named> kNamed = {
    {IDC_LOADPRESET1, "WWAN1 Load Preset", R::Button, IDC_GROUP_WWAN1, 0},
    {IDC_SAVEPRESET1, "WWAN1 Save Preset", R::Button, IDC_GROUP_WWAN1, 0},
    {IDC_APN1, "WWAN1 APN", R::EditableText, IDC_GROUP_WWAN1, IDC_APN_LABEL1},
    {IDC_USERNAME1, "WWAN1 User Name", R::EditableText, IDC_GROUP_WWAN1, IDC_USERNAME_LABEL1},
    {IDC_PASSWORD1, "WWAN1 Password", R::EditableText, IDC_GROUP_WWAN1, IDC_PASSWORD_LABEL1},
    {IDC_AUTHTYPE1, "WWAN1 AUTH TYPE", R::ComboBox, IDC_GROUP_WWAN1, IDC_AUTHTYPE_LABEL1},
    {IDC_PDPTYPE1, "WWAN1 PDP TYPE", R::ComboBox, IDC_GROUP_WWAN1, IDC_PDPTYPE_LABEL1},
    {IDC_LOADPRESET2, "WWAN2 Load Preset", R::Button, IDC_GROUP_WWAN2, 0},
    {IDC_SAVEPRESET2, "WWAN2 Save Preset", R::Button, IDC_GROUP_WWAN2, 0},
    {IDC_APN2, "WWAN2 APN", R::EditableText, IDC_GROUP_WWAN2, IDC_APN_LABEL2},
    {IDC_USERNAME2, "WWAN2 User Name", R::EditableText, IDC_GROUP_WWAN2, IDC_USERNAME_LABEL2},
    {IDC_PASSWORD2, "WWAN2 Password", R::EditableText, IDC_GROUP_WWAN2, IDC_PASSWORD_LABEL2},
    {IDC_AUTHTYPE2, "WWAN2 AUTH TYPE", R::ComboBox, IDC_GROUP_WWAN2, IDC_AUTHTYPE_LABEL2},
    {IDC_PDPTYPE2, "WWAN2 PDP TYPE", R::ComboBox, IDC_GROUP_WWAN2, IDC_PDPTYPE_LABEL2},
    {IDC_LOADPRESET3, "WWAN3 Load Preset", R::Button, IDC_GROUP_WWAN3, 0},
    {IDC_SAVEPRESET3, "WWAN3 Save Preset", R::Button, IDC_GROUP_WWAN3, 0},
    {IDC_APN3, "WWAN3 APN", R::EditableText, IDC_GROUP_WWAN3, IDC_APN_LABEL3},
    {IDC_USERNAME3, "WWAN3 User Name", R::EditableText, IDC_GROUP_WWAN3, IDC_USERNAME_LABEL3},
    {IDC_PASSWORD3, "WWAN3 Password", R::EditableText, IDC_GROUP_WWAN3, IDC_PASSWORD_LABEL3},
    {IDC_AUTHTYPE3, "WWAN3 AUTH TYPE", R::ComboBox, IDC_GROUP_WWAN3, IDC_AUTHTYPE_LABEL3},
    {IDC_PDPTYPE3, "WWAN3 PDP TYPE", R::ComboBox, IDC_GROUP_WWAN3, IDC_PDPTYPE_LABEL3},
    {IDC_LOADPRESET4, "WWAN4 Load Preset", R::Button, IDC_GROUP_WWAN4, 0},
    {IDC_SAVEPRESET4, "WWAN4 Save Preset", R::Button, IDC_GROUP_WWAN4, 0},
    {IDC_APN4, "WWAN4 APN", R::EditableText, IDC_GROUP_WWAN4, IDC_APN_LABEL4},
    {IDC_USERNAME4, "WWAN4 User Name", R::EditableText, IDC_GROUP_WWAN4, IDC_USERNAME_LABEL4},
    {IDC_PASSWORD4, "WWAN4 Password", R::EditableText, IDC_GROUP_WWAN4, IDC_PASSWORD_LABEL4},
    {IDC_AUTHTYPE4, "WWAN4 AUTH TYPE", R::ComboBox, IDC_GROUP_WWAN4, IDC_AUTHTYPE_LABEL4},
    {IDC_PDPTYPE4, "WWAN4 PDP TYPE", R::ComboBox, IDC_GROUP_WWAN4, IDC_PDPTYPE_LABEL4},
    {IDC_LOADPRESET5, "Wi-Fi Load Preset", R::Button, IDC_GROUP_WIFI, 0},
    {IDC_SAVEPRESET5, "Wi-Fi Save Preset", R::Button, IDC_GROUP_WIFI, 0},
    {IDC_SSID, "Wi-Fi SSID", R::EditableText, IDC_GROUP_WIFI, IDC_SSID_LABEL},
    {IDC_SECURITY, "Wi-Fi Security", R::ComboBox, IDC_GROUP_WIFI, IDC_SECURITY_LABEL},
    {IDC_KEYFORMAT, "Wi-Fi Key Format", R::ComboBox, IDC_GROUP_WIFI, IDC_KEYFORMAT_LABEL},
    {IDC_PASSPHRASE, "Wi-Fi Passphrase", R::EditableText, IDC_GROUP_WIFI, IDC_PASSPHRASE_LABEL},
    {IDC_FW_VERSION, "Firmware version", R::EditableText, kNone, IDC_STATIC},
    {IDC_MCUID, "MCU ID", R::EditableText, kNone, IDC_STATIC},
    {IDC_SERIAL, "Serial number", R::EditableText, kNone, IDC_STATIC},
    {IDC_STATUS, "Connection state", R::EditableText, kNone, 0},
    {IDC_COMPORT, "Port", R::EditableText, kNone, 0},
    {IDC_NOTICE, "Notice", R::EditableText, kNone, 0},
    {IDC_ERASE, "Erase", R::Button, kNone, 0},
    {IDC_RELOAD, "Reload", R::Button, kNone, 0},
    {IDC_WRITE, "Write", R::Button, kNone, 0},
    {IDC_GROUP_WWAN1, "WWAN1", R::Grouping, kNone, 0},
    {IDC_GROUP_WWAN2, "WWAN2", R::Grouping, kNone, 0},
    {IDC_GROUP_WWAN3, "WWAN3", R::Grouping, kNone, 0},
    {IDC_GROUP_WWAN4, "WWAN4", R::Grouping, kNone, 0},
    {IDC_GROUP_WIFI, "Wi-Fi", R::Grouping, kNone, 0},
    {IDC_APN_LABEL1, "APN", R::StaticText, IDC_GROUP_WWAN1, 0},
    {IDC_USERNAME_LABEL1, "User Name", R::StaticText, IDC_GROUP_WWAN1, 0},
    {IDC_PASSWORD_LABEL1, "Password", R::StaticText, IDC_GROUP_WWAN1, 0},
    {IDC_AUTHTYPE_LABEL1, "AUTH TYPE", R::StaticText, IDC_GROUP_WWAN1, 0},
    {IDC_PDPTYPE_LABEL1, "PDP TYPE", R::StaticText, IDC_GROUP_WWAN1, 0},
    {IDC_APN_LABEL2, "APN", R::StaticText, IDC_GROUP_WWAN2, 0},
    {IDC_USERNAME_LABEL2, "User Name", R::StaticText, IDC_GROUP_WWAN2, 0},
    {IDC_PASSWORD_LABEL2, "Password", R::StaticText, IDC_GROUP_WWAN2, 0},
    {IDC_AUTHTYPE_LABEL2, "AUTH TYPE", R::StaticText, IDC_GROUP_WWAN2, 0},
    {IDC_PDPTYPE_LABEL2, "PDP TYPE", R::StaticText, IDC_GROUP_WWAN2, 0},
    {IDC_APN_LABEL3, "APN", R::StaticText, IDC_GROUP_WWAN3, 0},
    {IDC_USERNAME_LABEL3, "User Name", R::StaticText, IDC_GROUP_WWAN3, 0},
    {IDC_PASSWORD_LABEL3, "Password", R::StaticText, IDC_GROUP_WWAN3, 0},
    {IDC_AUTHTYPE_LABEL3, "AUTH TYPE", R::StaticText, IDC_GROUP_WWAN3, 0},
    {IDC_PDPTYPE_LABEL3, "PDP TYPE", R::StaticText, IDC_GROUP_WWAN3, 0},
    {IDC_APN_LABEL4, "APN", R::StaticText, IDC_GROUP_WWAN4, 0},
    {IDC_USERNAME_LABEL4, "User Name", R::StaticText, IDC_GROUP_WWAN4, 0},
    {IDC_PASSWORD_LABEL4, "Password", R::StaticText, IDC_GROUP_WWAN4, 0},
    {IDC_AUTHTYPE_LABEL4, "AUTH TYPE", R::StaticText, IDC_GROUP_WWAN4, 0},
    {IDC_PDPTYPE_LABEL4, "PDP TYPE", R::StaticText, IDC_GROUP_WWAN4, 0},
    {IDC_SSID_LABEL, "SSID", R::StaticText, IDC_GROUP_WIFI, 0},
    {IDC_SECURITY_LABEL, "Security", R::StaticText, IDC_GROUP_WIFI, 0},
    {IDC_KEYFORMAT_LABEL, "Key Format", R::StaticText, IDC_GROUP_WIFI, 0},
    {IDC_PASSPHRASE_LABEL, "Passphrase", R::StaticText, IDC_GROUP_WIFI, 0},
};

// What the update handler saw: which object, what kind of event, and a value change's value.
struct Seen {
    // Compared by pointer with dlg_->control(id) in sawEvent, so events are matched to controls by
    // identity, not by name.
    QObject* object;
    QAccessible::Event type;
    // Left empty for every event other than ValueChanged; sawEvent treats an empty expected value
    // as matching any value.
    QString value;
};
// A function-local static, because the update handler is a plain function with no context to store
// into; the fixture clears it in SetUp, and tests clear it again before each phase they check.
std::vector<Seen>& seenEvents() {
    static std::vector<Seen> events;
    return events;
}
// Installed as Qt's accessibility update handler; it does not pass events on to the handler it
// replaced. The cast is made only once the type is ValueChanged, the type Qt raises as a
// QAccessibleValueChangeEvent.
void recordEvent(QAccessibleEvent* event) {
    QString value;
    if (event->type() == QAccessible::ValueChanged) {
        value = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
    }
    // Events are kept in arrival order and never merged, so sawEvent only asks whether at least
    // one matching event arrived.
    seenEvents().push_back({event->object(), event->type(), value});
}

// Adds to DeviceWindowTest the capture of accessibility updates and lookups by control id. SetUp
// waits for accessibility to come on before it installs the handler, and TearDown puts the earlier
// handler back before the window and device are destroyed.
class Accessibility : public DeviceWindowTest {
  protected:
    void SetUp() override {
        DeviceWindowTest::SetUp();
        seenEvents().clear();
        // Updates reach a handler only while the platform's accessibility is on, as under a
        // screen reader; the session script starts the bus that turns it on.
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000))
            << "accessibility is off: run under tests/support/accessibility_session.sh";
        // The returned handler is kept for TearDown; installing before any window opens means the
        // events raised while openWindow connects are captured too.
        previousHandler_ = QAccessible::installUpdateHandler(recordEvent);
    }
    void TearDown() override {
        // The earlier handler is put back first, so the events raised while the base TearDown
        // destroys the window and device do not land in seenEvents.
        QAccessible::installUpdateHandler(previousHandler_);
        DeviceWindowTest::TearDown();
    }

    // Qt's accessible interface for the widget the dialog maps to id; callers dereference the
    // result, so id must name an existing control.
    QAccessibleInterface* accessible(int id) const {
        return QAccessible::queryAccessibleInterface(dlg_->control(id));
    }
    // The group box whose frame holds the control, as the screen shows it.
    int groupAround(int id) const {
        // A control counts as inside a box only when the box's geometry wholly contains the
        // control's geometry; a box row gets kNone, since box != id keeps a box from containing
        // itself and the boxes lie side by side.
        const QRect rect = dlg_->control(id)->geometry();
        // The five boxes are tried in this order and the first that contains the control wins.
        for (const int box :
             {IDC_GROUP_WWAN1, IDC_GROUP_WWAN2, IDC_GROUP_WWAN3, IDC_GROUP_WWAN4, IDC_GROUP_WIFI}) {
            if (box != id && dlg_->control(box)->geometry().contains(rect)) {
                return box;
            }
        }
        return kNone;
    }
    // True when any recorded event targets exactly the widget for id with the given type; the
    // NameChanged checks pass no value, so any value matches.
    bool sawEvent(int id, QAccessible::Event type, const QString& value = {}) const {
        for (const Seen& seen : seenEvents()) {
            if (seen.object == dlg_->control(id) && seen.type == type &&
                (value.isEmpty() || seen.value == value)) {
                return true;
            }
        }
        return false;
    }

    // Holds what installUpdateHandler returned in SetUp, for TearDown to reinstall.
    QAccessible::UpdateHandler previousHandler_ = nullptr;
};

// Walks every row of kNamed against the live window without a device: the name, the role, the
// group found by geometry, the group's name as a prefix of the control's name, and the label
// relation.
TEST_F(Accessibility, EveryControlHasANameRoleAndGroup) {
    openWindow();
    for (const Named& n : kNamed) {
        // Puts the row's name into every failure message, since all rows are checked from one
        // loop.
        SCOPED_TRACE(n.name);
        QAccessibleInterface* iface = accessible(n.id);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name).toStdString(), n.name);
        EXPECT_EQ(iface->role(), n.role);
        EXPECT_EQ(groupAround(n.id), n.group);
        // Labels are exempt from the prefix rule, because their names are the bare caption, such
        // as "APN" inside WWAN1.
        if (n.group != kNone && n.role != R::StaticText) {
            // The name says the group the control sits in on screen.
            const QString groupName = accessible(n.group)->text(QAccessible::Name);
            // For example IDC_APN1 lies in IDC_GROUP_WWAN1, named "WWAN1", so its name "WWAN1 APN"
            // must begin with "WWAN1 " including the space.
            EXPECT_TRUE(iface->text(QAccessible::Name).startsWith(groupName + u' '));
        }
        const auto labels = iface->relations(QAccessible::Label);
        if (n.label == 0) {
            // A row with label 0 passes when it has no Label relation, or when it is a group box
            // or a label, whose relations are not checked.
            EXPECT_TRUE(labels.isEmpty() || n.role == R::Grouping || n.role == R::StaticText);
            continue;
        }
        // A labelled field must have exactly one label tied to it, not several.
        ASSERT_EQ(labels.size(), 1);
        QObject* label = labels.first().first->object();
        if (n.label == IDC_STATIC) {
            // The device box's labels have no id: the one on the same row.
            auto* widget = qobject_cast<QWidget*>(label);
            ASSERT_NE(widget, nullptr);
            // Same row here means the same y position as the field; the label object is cast to
            // QWidget first and must be one.
            EXPECT_EQ(widget->y(), dlg_->control(n.id)->y());
        } else {
            EXPECT_EQ(label, dlg_->control(n.label));
            // On screen the caption keeps its full-width colon (SSID has none); the name not.
            const std::string field = n.name.substr(n.name.find(' ') + 1);
            const std::string caption = n.id == IDC_SSID ? field : field + "：";
            EXPECT_EQ(qobject_cast<QLabel*>(label)->text().toStdString(), caption);
        }
    }
}

// Needs no window: each row of the layout table with a real id and without the kHidden flag must
// also have a row in kNamed, so a control added to the layout cannot go unchecked.
TEST_F(Accessibility, TheTableCoversEveryShownControl) {
    std::set<int> named;
    for (const Named& n : kNamed) {
        named.insert(n.id);
    }
    for (const ControlSpec& row : mainDialogControls()) {
        // The device box's frame and labels have no id; the check boxes are never shown.
        if (row.id == IDC_STATIC || (row.flags & kHidden) != 0) {
            continue;
        }
        // The set holds each id once, so count is 0 or 1; the message prints the bare numeric id.
        EXPECT_TRUE(named.count(row.id) == 1) << row.id << " has no row in the table";
    }
}

// Looks at every visible child widget that takes focus, which leaves out widgets such as labels
// that take no focus by default; each must have a non-empty accessible name used by no other such
// widget.
TEST_F(Accessibility, NoTwoControlsShareAName) {
    openWindow();
    std::map<QString, int> byName;
    for (QWidget* widget : dlg_->findChildren<QWidget*>()) {
        // isVisibleTo asks about the dialog itself, so the check boxes that are never shown drop
        // out.
        if (!widget->isVisibleTo(dlg_.get()) || widget->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
        const QString name = iface->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << widget->objectName().toStdString();
        // emplace keeps the first widget found for a name, so on a clash the message gives the
        // earlier control's controlId and the later widget's objectName.
        const auto [it, inserted] = byName.emplace(name, widget->property("controlId").toInt());
        EXPECT_TRUE(inserted) << name.toStdString() << " names " << it->second << " and "
                              << widget->objectName().toStdString();
    }
    // At least 40 distinct names must have been collected, so a filter that dropped most widgets
    // cannot pass the check unnoticed.
    EXPECT_GE(byName.size(), 40u);
}

// Connecting first fills the lists from the device, so currentText is a real entry; the name must
// then be the field's and the value the selected entry.
TEST_F(Accessibility, AListIsNamedForItsFieldNotItsEntry) {
    startDevice();
    openWindow();
    ASSERT_TRUE(waitConnected());
    for (const int id : {IDC_AUTHTYPE2, IDC_SECURITY}) {
        QAccessibleInterface* iface = accessible(id);
        EXPECT_NE(iface->text(QAccessible::Name), combo(id)->currentText());
        EXPECT_EQ(iface->text(QAccessible::Value), combo(id)->currentText());
    }
}

// Three phases, with the events cleared between them: connecting announces the state, serial and
// firmware; one keystroke renames only the edited group's box; a hang-up announces the lost
// connection.
TEST_F(Accessibility, ConnectionStateAndChangeMarkAreAnnounced) {
    startDevice();
    openWindow();
    ASSERT_TRUE(waitConnected());
    // The serial and version expected below are those of sampleDeviceState, "KV000777" and
    // "3.2.1".
    EXPECT_TRUE(sawEvent(IDC_STATUS, QAccessible::ValueChanged, QStringLiteral("Connected")));
    EXPECT_TRUE(sawEvent(IDC_SERIAL, QAccessible::ValueChanged, QStringLiteral("KV000777")));
    EXPECT_TRUE(sawEvent(IDC_FW_VERSION, QAccessible::ValueChanged, QStringLiteral("3.2.1")));

    seenEvents().clear();
    // A single typed character in WWAN3's APN is enough to mark that group changed.
    QTest::keyClicks(edit(IDC_APN3), "x");
    EXPECT_TRUE(sawEvent(IDC_GROUP_WWAN3, QAccessible::NameChanged));
    EXPECT_EQ(accessible(IDC_GROUP_WWAN3)->text(QAccessible::Name), "WWAN3 (Changed)");
    // The mark is per group: WWAN2, next to WWAN3, gets no NameChanged.
    EXPECT_FALSE(sawEvent(IDC_GROUP_WWAN2, QAccessible::NameChanged));

    seenEvents().clear();
    // The device drops the line from its side; waitConnected(false) polls for up to its default
    // 4000 ms.
    device_->hangUp();
    ASSERT_TRUE(waitConnected(false));
    EXPECT_TRUE(sawEvent(IDC_STATUS, QAccessible::ValueChanged, QStringLiteral("Disconnected")));
}

TEST_F(Accessibility, ResultDialogCarriesItsLinesAsDescription) {
    startDevice();
    openWindow();
    ASSERT_TRUE(waitConnected());
    QString title;
    QString description;
    // The dialog is read inside onDialog, the only place the test gets hold of it; the texts are
    // copied out into the strings above.
    dialogs_.onDialog = [&](QDialog& dialog) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&dialog);
        title = iface->text(QAccessible::Name);
        description = iface->text(QAccessible::Description);
    };
    // Reload on a connected device brings up a result dialog titled "Reload Result" with the
    // single line "Reload Successfully".
    QTest::mouseClick(dlg_->control(IDC_RELOAD), Qt::LeftButton);
    EXPECT_EQ(title, "Reload Result");
    EXPECT_EQ(description, "Reload Successfully");

    // A dialog built on its own covers several lines: the description joins the three texts after
    // the title with newlines.
    CWriteResultDlg failed;
    failed.SetResultText("Write Result", "Write Failed", "fw", "/dev/ttyACM0 Write Error.");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&failed)->text(QAccessible::Description),
              "Write Failed\nfw\n/dev/ttyACM0 Write Error.");
}

// Runs with no window or device; the zero-delay timer fires once messageBox is waiting on its
// modal box, reads the box's description and accepts it so that messageBox returns.
TEST(MessageBoxAccessibility, TheBoxCarriesItsTextAsDescription) {
    kvu::QtDialogService service;
    QString description;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // An assertion inside the lambda returns only from the lambda, not from the test.
        ASSERT_NE(box, nullptr);
        description = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Description);
        box->accept();
    });
    service.messageBox(nullptr, QStringLiteral("The file /tmp/x.wwan holds no section WWAN."),
                       kvu::DialogService::Icon::Warning);
    EXPECT_EQ(description, "The file /tmp/x.wwan holds no section WWAN.");
}

}  // namespace
}  // namespace kvu::test
