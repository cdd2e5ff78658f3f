/*
 * Gives combo boxes marked by markNamedList their own accessible interface. markNamedList installs
 * a factory once and sets a property on the combo box. The factory then answers only for QComboBox
 * objects that carry this property. The resulting NamedListAccessible reports the current text as
 * the value and the popup's visibility as the expanded or collapsed state, and it adds a show-menu
 * action.
 */
#include "ui/list_accessible.h"

#include <QAbstractItemView>
#include <QComboBox>

namespace kvu::ui {
namespace {

constexpr const char* kNamedListProperty = "kvuNamedList";

// Returning nullptr lets Qt fall back to its other factories, and then to its default interface,
// for every object that is not a marked combo box.
QAccessibleInterface* namedListFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("QComboBox") || object == nullptr ||
        !object->property(kNamedListProperty).toBool()) {
        return nullptr;
    }
    // The class-name check above is what lets the static_cast treat object as a QComboBox.
    return new NamedListAccessible(static_cast<QComboBox*>(object));
}

}  // namespace

NamedListAccessible::NamedListAccessible(QComboBox* combo)
    : QAccessibleWidget(combo, QAccessible::ComboBox) {}

QComboBox* NamedListAccessible::combo() const {
    return static_cast<QComboBox*>(widget());
}

QString NamedListAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) {
        return combo()->currentText();
    }
    // The name is the widget's accessible name, as for any other field.
    return QAccessibleWidget::text(t);
}

QAccessible::State NamedListAccessible::state() const {
    QAccessible::State st = QAccessibleWidget::state();
    st.hasPopup = true;
    st.expandable = true;
    // The list counts as expanded only while its popup view exists and is visible; collapsed is
    // always the opposite of expanded.
    st.expanded = combo()->view() != nullptr && combo()->view()->isVisible();
    st.collapsed = !st.expanded;
    return st;
}

QStringList NamedListAccessible::actionNames() const {
    // The show-menu action comes first, ahead of the base widget's actions.
    return QStringList(showMenuAction()) << QAccessibleWidget::actionNames();
}

void NamedListAccessible::doAction(const QString& actionName) {
    if (actionName == showMenuAction()) {
        combo()->showPopup();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

void markNamedList(QComboBox* combo) {
    // The static local runs its initializer once, so the factory is installed on the first call
    // only, however many combo boxes are marked.
    static const bool installed = [] {
        QAccessible::installFactory(namedListFactory);
        return true;
    }();
    (void)installed;
    combo->setProperty(kNamedListProperty, true);
    // An interface Qt made before (its events create one while accessibility is on) is
    // replaced, so that every later query finds this one.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(combo);
    // An interface that is already a NamedListAccessible is kept; only one of another type is
    // deleted, so that the next query goes through the factory.
    if (iface != nullptr && dynamic_cast<NamedListAccessible*>(iface) == nullptr) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}

}  // namespace kvu::ui
