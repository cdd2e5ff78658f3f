// What assistive technology calls the main window's controls: the label tied to each control on
// its row, and names that say which of the five groups a control belongs to.
#pragma once

#include <QString>

#include <span>

namespace kvu::ui {

inline constexpr int kNoGroup = -1;

struct ControlName {
    int controlId;
    int group;  // 0-3 WWAN1-4, 4 Wi-Fi, or kNoGroup
    // The label on the control's row: its id, or IDC_STATIC with the caption of a device-box
    // label (those have no id of their own); 0 when the control has none.
    int labelId;
    const char* staticCaption;
    // The name when the caption alone would not say what the field is; nullptr takes the
    // label's caption, or for a button its own.
    const char* name;
};

// Every edit, list and preset button of the main window, with the status and port fields.
std::span<const ControlName> controlNames();

// A caption as a spoken name: without the full-width colon that ends it on screen.
QString captionAsName(const QString& caption);

}  // namespace kvu::ui
