/*
 * Lays a preset file over a copy of the device's profiles. The file's suffix decides which groups
 * are read. Each group that loads overwrites its slot in layer.profiles and sets its flag in
 * layer.groups, while groups that are not read keep the base values. Any problem leaves ok false
 * with a path-prefixed message in layer.error. savePreset writes the groups matching the file's
 * kind back through the preset writers.
 */
#include "presets/preset_layers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "presets/preset_files.h"

namespace kvu::presets {

namespace {

QString shown(const QString& file) {
    return QDir::toNativeSeparators(file);
}

// A file the reader would quietly take as empty is an error here: nobody means to load nothing.
bool readable(const QString& file, QString& error) {
    const QFileInfo info(file);
    if (!info.exists()) {
        error = QStringLiteral("%1: no such file").arg(shown(file));
        return false;
    }
    if (info.isDir()) {
        error = QStringLiteral("%1: is a folder, not a preset file").arg(shown(file));
        return false;
    }
    // Opening the file is what brings out the system's own reason, such as a permission error. The
    // probe closes again when it goes out of scope.
    QFile probe(file);
    if (!probe.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: cannot be read (%2)").arg(shown(file), probe.errorString());
        return false;
    }
    return true;
}

bool validWwanGroup(int wwanGroup, QString& error) {
    if (wwanGroup >= 0 && wwanGroup < kWwanCount) {
        return true;
    }
    error = QStringLiteral("a .wwan file holds one WWAN group; name it (1-%1)").arg(kWwanCount);
    return false;
}

}  // namespace

PresetKind presetKindOf(const QString& file) {
    // QFileInfo::suffix takes the text after the last dot and it is compared in lower case, so
    // "a.b.WWAN" counts as a .wwan file.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == u"all") {
        return PresetKind::All;
    }
    if (suffix == u"wwan") {
        return PresetKind::Wwan;
    }
    if (suffix == u"wifi") {
        return PresetKind::Wifi;
    }
    return PresetKind::Unknown;
}

PresetLayer layPresetOver(const QString& file, int wwanGroup, const DeviceProfiles& base) {
    PresetLayer layer;
    // The profiles start as the base, so any group the file does not supply keeps the device's
    // values.
    layer.profiles = base;
    if (!readable(file, layer.error)) {
        return layer;
    }
    switch (presetKindOf(file)) {
        case PresetKind::All:
            // In an .all file each section is optional. For example, a file holding only WWAN2 and
            // Wi-Fi sets groups[1] and the Wi-Fi flag and leaves the rest false.
            for (int nNo = 0; nNo < kWwanCount; ++nNo) {
                const std::size_t i = static_cast<std::size_t>(nNo);
                layer.groups[i] = readWwanPreset(nNo, file, true, layer.profiles.wwan[i]).loaded();
            }
            layer.groups[kWifiGroup] = readWifiPreset(file, layer.profiles.wifi).loaded();
            // It is an error only when not a single group loaded.
            if (std::find(layer.groups.begin(), layer.groups.end(), true) == layer.groups.end()) {
                layer.error =
                    QStringLiteral("%1: none of the sections WWAN1, WWAN2, WWAN3, WWAN4, Wi-Fi")
                        .arg(shown(file));
                return layer;
            }
            break;
        case PresetKind::Wwan:
            // A .wwan file does not say which group it belongs to, so the caller must supply a
            // valid one.
            if (!validWwanGroup(wwanGroup, layer.error)) {
                return layer;
            }
            if (!readWwanPreset(wwanGroup, file, false,
                                layer.profiles.wwan[static_cast<std::size_t>(wwanGroup)])) {
                layer.error = QStringLiteral("%1: no section WWAN").arg(shown(file));
                return layer;
            }
            layer.groups[static_cast<std::size_t>(wwanGroup)] = true;
            break;
        case PresetKind::Wifi:
            if (!readWifiPreset(file, layer.profiles.wifi)) {
                layer.error = QStringLiteral("%1: no section Wi-Fi").arg(shown(file));
                return layer;
            }
            layer.groups[kWifiGroup] = true;
            break;
        case PresetKind::Unknown:
            layer.error =
                QStringLiteral("%1: not a preset file (.all, .wwan or .wifi)").arg(shown(file));
            return layer;
    }
    // Reached only through a case that broke out after loading its group.
    layer.ok = true;
    return layer;
}

bool savePreset(const QString& file, int wwanGroup, const DeviceProfiles& profiles,
                QString& error) {
    switch (presetKindOf(file)) {
        case PresetKind::All:
            // The first section that fails stops the save, as the window's Save does.
            for (int nNo = 0; nNo < kWwanCount; ++nNo) {
                // Each section reads and rewrites the file in turn, so sections saved before a
                // failing one stay in the file.
                if (!writeWwanPreset(nNo, file, true, profiles.wwan[static_cast<std::size_t>(nNo)],
                                     error)) {
                    return false;
                }
            }
            return writeWifiPreset(file, profiles.wifi, error);
        case PresetKind::Wwan:
            // With an invalid group, the short-circuit sets the error without touching the file.
            return validWwanGroup(wwanGroup, error) &&
                   writeWwanPreset(wwanGroup, file, false,
                                   profiles.wwan[static_cast<std::size_t>(wwanGroup)], error);
        case PresetKind::Wifi:
            return writeWifiPreset(file, profiles.wifi, error);
        case PresetKind::Unknown:
            break;
    }
    // Unknown suffixes fall through to here.
    error = QStringLiteral("%1: not a preset file (.all, .wwan or .wifi)").arg(shown(file));
    return false;
}

}  // namespace kvu::presets
