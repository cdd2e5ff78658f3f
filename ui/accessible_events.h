// A change that assistive technology would not otherwise hear of: a read-only field whose text
// is the state it reports.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>

namespace kvu::ui {

inline void announceValueChange(QObject* object, const QString& value) {
    QAccessibleValueChangeEvent event(object, value);
    QAccessible::updateAccessibility(&event);
}

}  // namespace kvu::ui
