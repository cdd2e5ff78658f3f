/*
 * Holds one static table that gives accessible names to the main window's edits, lists and preset
 * buttons and to the device-box, status, port and notice fields, plus a helper that turns an
 * on-screen caption into a spoken name. Each of the five groups lists its load and save preset
 * buttons with no label, followed by each field tied to the label on its row. The device-box
 * fields have no label ids of their own, so they carry IDC_STATIC and their caption text. The
 * status, port and notice fields have no label and carry their own name.
 */
#include "ui/control_names.h"

#include "ui/control_ids.h"

namespace kvu::ui {
namespace {

// clang-format off
constexpr ControlName kNames[] = {
    // control            group     label                 static caption  name
    {IDC_LOADPRESET1,     0,        0,                    nullptr,        nullptr},
    {IDC_SAVEPRESET1,     0,        0,                    nullptr,        nullptr},
    {IDC_APN1,            0,        IDC_APN_LABEL1,       nullptr,        nullptr},
    {IDC_USERNAME1,       0,        IDC_USERNAME_LABEL1,  nullptr,        nullptr},
    {IDC_PASSWORD1,       0,        IDC_PASSWORD_LABEL1,  nullptr,        nullptr},
    {IDC_AUTHTYPE1,       0,        IDC_AUTHTYPE_LABEL1,  nullptr,        nullptr},
    {IDC_PDPTYPE1,        0,        IDC_PDPTYPE_LABEL1,   nullptr,        nullptr},
    {IDC_LOADPRESET2,     1,        0,                    nullptr,        nullptr},
    {IDC_SAVEPRESET2,     1,        0,                    nullptr,        nullptr},
    {IDC_APN2,            1,        IDC_APN_LABEL2,       nullptr,        nullptr},
    {IDC_USERNAME2,       1,        IDC_USERNAME_LABEL2,  nullptr,        nullptr},
    {IDC_PASSWORD2,       1,        IDC_PASSWORD_LABEL2,  nullptr,        nullptr},
    {IDC_AUTHTYPE2,       1,        IDC_AUTHTYPE_LABEL2,  nullptr,        nullptr},
    {IDC_PDPTYPE2,        1,        IDC_PDPTYPE_LABEL2,   nullptr,        nullptr},
    {IDC_LOADPRESET3,     2,        0,                    nullptr,        nullptr},
    {IDC_SAVEPRESET3,     2,        0,                    nullptr,        nullptr},
    {IDC_APN3,            2,        IDC_APN_LABEL3,       nullptr,        nullptr},
    {IDC_USERNAME3,       2,        IDC_USERNAME_LABEL3,  nullptr,        nullptr},
    {IDC_PASSWORD3,       2,        IDC_PASSWORD_LABEL3,  nullptr,        nullptr},
    {IDC_AUTHTYPE3,       2,        IDC_AUTHTYPE_LABEL3,  nullptr,        nullptr},
    {IDC_PDPTYPE3,        2,        IDC_PDPTYPE_LABEL3,   nullptr,        nullptr},
    {IDC_LOADPRESET4,     3,        0,                    nullptr,        nullptr},
    {IDC_SAVEPRESET4,     3,        0,                    nullptr,        nullptr},
    {IDC_APN4,            3,        IDC_APN_LABEL4,       nullptr,        nullptr},
    {IDC_USERNAME4,       3,        IDC_USERNAME_LABEL4,  nullptr,        nullptr},
    {IDC_PASSWORD4,       3,        IDC_PASSWORD_LABEL4,  nullptr,        nullptr},
    {IDC_AUTHTYPE4,       3,        IDC_AUTHTYPE_LABEL4,  nullptr,        nullptr},
    {IDC_PDPTYPE4,        3,        IDC_PDPTYPE_LABEL4,   nullptr,        nullptr},
    {IDC_LOADPRESET5,     4,        0,                    nullptr,        nullptr},
    {IDC_SAVEPRESET5,     4,        0,                    nullptr,        nullptr},
    {IDC_SSID,            4,        IDC_SSID_LABEL,       nullptr,        nullptr},
    {IDC_SECURITY,        4,        IDC_SECURITY_LABEL,   nullptr,        nullptr},
    {IDC_KEYFORMAT,       4,        IDC_KEYFORMAT_LABEL,  nullptr,        nullptr},
    {IDC_PASSPHRASE,      4,        IDC_PASSPHRASE_LABEL, nullptr,        nullptr},
    {IDC_FW_VERSION,      kNoGroup, IDC_STATIC,           "FW",           "Firmware version"},
    {IDC_MCUID,           kNoGroup, IDC_STATIC,           "MCUID",        "MCU ID"},
    {IDC_SERIAL,          kNoGroup, IDC_STATIC,           "Serial",       "Serial number"},
    {IDC_STATUS,          kNoGroup, 0,                    nullptr,        "Connection state"},
    {IDC_COMPORT,         kNoGroup, 0,                    nullptr,        "Port"},
    {IDC_NOTICE,          kNoGroup, 0,                    nullptr,        "Notice"},
};
// clang-format on

}  // namespace

// The span views a namespace-scope array, so it stays valid for the whole run and needs no
// copying.
std::span<const ControlName> controlNames() {
    return kNames;
}

// Examples: "APN：" gives "APN" and " SSID " gives "SSID", but "APN： " keeps its colon, because the
// trailing space hides the colon from the check below and the trim only runs afterwards.
QString captionAsName(const QString& caption) {
    QString name = caption;
    // 0xFF1A is the full-width colon; an ASCII colon is not removed.
    if (name.endsWith(QChar(0xFF1A))) {
        // Only one trailing colon is removed, so "A：：" becomes "A：".
        name.chop(1);
    }
    // The trim runs after the chop, so any space that stood before the colon goes too: "APN ："
    // gives "APN".
    return name.trimmed();
}

}  // namespace kvu::ui
