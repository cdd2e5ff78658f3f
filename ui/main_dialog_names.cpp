// The main window as assistive technology meets it: every label tied to the control on its row
// and every field named with its group, so that five "Load Preset" buttons are told apart.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include "settings/profiles.h"
#include "ui/control_ids.h"
#include "ui/control_names.h"
#include "ui/list_accessible.h"
#include "ui/main_dialog.h"

using namespace kvu::ui;

void CKVUUtilityDlg::NameControls() {
    // Labels on IDC_STATIC rows have no id of their own. They are found by the object name
    // "static" and then by exact caption, and if two captions are equal the first one found is
    // used.
    const QList<QLabel*> staticLabels = findChildren<QLabel*>(QStringLiteral("static"));
    auto staticLabel = [&staticLabels](const char* caption) -> QLabel* {
        for (QLabel* label : staticLabels) {
            if (label->text() == QString::fromUtf8(caption)) {
                return label;
            }
        }
        return nullptr;
    };
    for (const ControlName& row : controlNames()) {
        QWidget* widget = control(row.controlId);
        if (widget == nullptr) {
            continue;
        }
        QLabel* label = nullptr;
        // A labelId of IDC_STATIC means the label is looked up by caption, and 0 means the control
        // has no label.
        if (row.labelId == IDC_STATIC) {
            label = staticLabel(row.staticCaption);
        } else if (row.labelId != 0) {
            label = qobject_cast<QLabel*>(control(row.labelId));
        }
        // The name comes from the row if it has one, otherwise from the label's caption, otherwise
        // from a button's own text.
        QString what;
        if (row.name != nullptr) {
            what = QString::fromUtf8(row.name);
        } else if (label != nullptr) {
            what = captionAsName(label->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            what = button->text();
        }
        if (label != nullptr) {
            label->setBuddy(widget);
            label->setAccessibleName(captionAsName(label->text()));
        }
        if (auto* list = qobject_cast<QComboBox*>(widget)) {
            markNamedList(list);
        }
        // For example, a button named from its text "Load Preset" in a group whose groupName is
        // "WWAN1" becomes "WWAN1 Load Preset".
        widget->setAccessibleName(row.group == kNoGroup ? what
                                                        : kvu::groupName(row.group) + u' ' + what);
    }
}
