// The main window's drop-down lists as assistive technology meets them: named for the field
// they set, with the chosen entry as their value. Qt names a list on Linux by its entry.
#pragma once

#include <QAccessibleWidget>

class QComboBox;

namespace kvu::ui {

class NamedListAccessible : public QAccessibleWidget {
  public:
    explicit NamedListAccessible(QComboBox* combo);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

  private:
    QComboBox* combo() const;
};

// Gives this interface to every list marked with markNamedList; installed once per program.
void markNamedList(QComboBox* combo);

}  // namespace kvu::ui
