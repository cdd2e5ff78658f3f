// The results of a command on standard output: readable text by default, one JSON document with
// the same fields for scripts. Secrets are masked unless the options ask to show them.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>

#include <vector>

#include "kvuctl/ctl_options.h"
#include "kvuctl/device_work.h"

namespace kvu::ctl {

QByteArray humanResults(const CtlOptions& options, const std::vector<DeviceRecord>& records);
QByteArray jsonResults(const CtlOptions& options, const std::vector<DeviceRecord>& records,
                       int exitStatus);

// The version of the JSON output's shape, packaging/linux/kvuctl-output.schema.json; it grows
// when a key changes meaning or goes.
inline constexpr int kJsonSchemaVersion = 1;

// The --json document: for the results, and with `error` for a run that stopped with a message
// (no device found, bad input), so that a script always gets one document.
// `command` is null when the command line could not be read.
QByteArray jsonDocument(const QJsonValue& command, int exitStatus, const QJsonArray& devices,
                        const QString& error);

// One watch write --json line: the device's record, the time it finished.
QByteArray watchLine(const CtlOptions& options, const DeviceRecord& record);

// One device's result line (and its detail lines), as the station prints it when it finishes.
QByteArray humanRecord(const CtlOptions& options, const DeviceRecord& record);
QJsonObject recordJson(const CtlOptions& options, const DeviceRecord& record);

// The profiles as the preset text the window saves (.all, or .wwan of group `wwanGroup` when it
// is 0-3), secrets masked unless `showSecrets`.
QByteArray presetText(const DeviceProfiles& profiles, int wwanGroup, bool showSecrets,
                      QString& error);

// A write's warnings as lines for standard error: "kvuctl: warning: SN0001 on PORT: ...".
QByteArray warningLines(const DeviceRecord& record);

// A value in a --terse line: "%" as "%25" and ":" as "%3A", so that a colon always parts fields.
QString terseField(const QString& value);

// A device as messages name it: "SN0001 on /dev/ttyACM0".
QString deviceName(const DeviceRecord& record);

}  // namespace kvu::ctl
