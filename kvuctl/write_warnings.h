// What a write gives the device other than the file says: a choice outside its list (an
// AUTHTYPE of 7 goes out as CHAP) and the keys a section leaves out, which the write sets to
// the preset defaults rather than keeping the device's values.
#pragma once

#include <QString>
#include <QStringList>

#include "presets/preset_layers.h"
#include "settings/profiles.h"

namespace kvu::ctl {

// `presetPath` is the file read (standard input's copy for "-"), `wwanGroup` the group of a
// .wwan file; `device` what the device holds, `sent` what the write sends it.
QStringList writeWarnings(const QString& presetPath, int wwanGroup,
                          const presets::PresetLayer& layer, const DeviceProfiles& device,
                          const DeviceProfiles& sent);

}  // namespace kvu::ctl
