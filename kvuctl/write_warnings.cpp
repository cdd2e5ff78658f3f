/*
 * Compares what a preset file holds with what a write actually sends and builds one warning line
 * per field that differs. Only the groups the layer loaded are checked. Each field's key is looked
 * up in its section, with a sentinel default that separates an absent key from an empty one. An
 * absent key warns only when the sent value differs from what the device already holds. A present
 * key warns whenever its raw text differs from the sent value.
 */
#include "kvuctl/write_warnings.h"

#include <QLatin1StringView>

#include "presets/ini_file.h"
#include "settings/profile_fields.h"

namespace kvu::ctl {

namespace {

// The preset file's key of each profile field.
const char* iniKeyOf(const ProfileField& field) {
    // Maps each profile field's key to the key the preset file uses for it.
    static constexpr std::pair<const char*, const char*> keys[] = {
        {"apn", "APN"},           {"user", "USERNAME"},    {"password", "PASSWORD"},
        {"pdp", "PDPTYPE"},       {"auth", "AUTHTYPE"},    {"ssid", "SSID"},
        {"security", "SECURITY"}, {"keyformat", "PWTYPE"}, {"passphrase", "PASSPHRASE"},
    };
    for (const auto& [key, ini] : keys) {
        if (QLatin1StringView(key) == QLatin1StringView(field.key)) {
            return ini;
        }
    }
    // A field key that is not in the table falls through to here.
    return "";
}

// An .all file numbers its WWAN sections from 1 while a .wwan file has a single "WWAN" section;
// for example, nNo 2 in an .all file gives "WWAN3".
QString sectionOf(presets::PresetKind kind, int nNo) {
    if (nNo == kWifiGroup) {
        return QStringLiteral("Wi-Fi");
    }
    return kind == presets::PresetKind::Wwan ? QStringLiteral("WWAN")
                                             : QStringLiteral("WWAN%1").arg(nNo + 1);
}

// A value as a warning names it: a choice with its item, a secret never.
QString named(const ProfileField& field, const QString& value) {
    // Secret fields say only whether a value is present, so a passphrase never reaches the warning
    // text.
    if (field.secret) {
        return value.isEmpty() ? QStringLiteral("an empty value")
                               : QStringLiteral("a hidden value");
    }
    const QString item = itemText(field, value);
    // When itemText gives back the value itself, there is no separate label and the value is
    // quoted; otherwise both are shown, as "value (item)".
    return item == value ? u'"' + value + u'"' : QStringLiteral("%1 (%2)").arg(value, item);
}

}  // namespace

QStringList writeWarnings(const QString& presetPath, int wwanGroup,
                          const presets::PresetLayer& layer, const DeviceProfiles& device,
                          const DeviceProfiles& sent) {
    // A non-negative group means the caller names a .wwan group, so the kind does not depend on
    // the path's suffix.
    const presets::PresetKind kind =
        wwanGroup >= 0 ? presets::PresetKind::Wwan : presets::presetKindOf(presetPath);
    // readIniFile gives an empty document for a file it cannot read, so every key then counts as
    // missing.
    const presets::IniDocument document = presets::readIniFile(presetPath);
    // No value a file can hold: tells a missing key from an empty one.
    const QString missing = QStringLiteral("\x01missing");
    QStringList warnings;
    for (const ProfileField& field : profileFields()) {
        // Groups the layer did not load keep the device's values, so there is nothing to warn
        // about.
        if (!layer.groups[static_cast<std::size_t>(field.nNo)]) {
            continue;
        }
        const QString key = QLatin1StringView(iniKeyOf(field));
        const QString raw = document.value(sectionOf(kind, field.nNo), key, missing);
        const QString value = fieldValue(sent, field);
        // A missing key makes the write send the preset default, which only matters when it
        // differs from what the device holds.
        if (raw == missing) {
            const QString held = fieldValue(device, field);
            if (held != value) {
                warnings.append(
                    QStringLiteral("%1: %2 is not in the file, so the device gets %3 (it holds %4)")
                        .arg(field.name, key, named(field, value), named(field, held)));
            }
        } else if (raw != value) {
            // The raw file text is shown as written, so an out-of-range choice such as AUTHTYPE=7
            // appears next to the value that is actually sent.
            warnings.append(QStringLiteral("%1: %2=%3 in the file is sent as %4")
                                .arg(field.name, key, raw, named(field, value)));
        }
    }
    return warnings;
}

}  // namespace kvu::ctl
