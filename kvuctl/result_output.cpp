/*
 * Turns device records into what a person or a program reads: aligned tables and lines for people,
 * JSON documents and one-line watch records for programs, and preset text in the file format.
 * Secrets are masked for people and written as null in JSON unless showSecrets is set.
 * humanResults and jsonResults walk the records in order and leave out Skipped ones. List, show
 * and a read to standard output get their own layouts; every other record goes through humanRecord
 * or recordJson.
 */
#include "kvuctl/result_output.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>

#include "kvuctl/fleet_run.h"
#include "presets/preset_layers.h"

namespace kvu::ctl {

namespace {

// Always eight stars, whatever the secret's length, so the mask tells nothing about the secret.
const QString kMask = QStringLiteral("********");

QString masked(const QString& secret, bool show) {
    // An empty secret stays empty, so an unset password does not look set.
    return show || secret.isEmpty() ? secret : kMask;
}

// Masks only the WWAN passwords and the Wi-Fi passphrase, on a copy; the caller's profiles are
// left as they were.
DeviceProfiles maskedProfiles(const DeviceProfiles& profiles, bool show) {
    DeviceProfiles out = profiles;
    for (WwanProfile& wwan : out.wwan) {
        wwan.password = masked(wwan.password, show);
    }
    out.wifi.passphrase = masked(out.wifi.passphrase, show);
    return out;
}

// What a person reads for a field's value: item names for the lists, quotes around texts.
QString shownValue(const ProfileField& field, const QString& value, bool showSecrets) {
    // A secret field shows the mask or the raw value and never goes through itemText.
    if (field.secret) {
        return masked(value, showSecrets);
    }
    return itemText(field, value);
}

QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

QString padded(const QString& text, qsizetype width) {
    // leftJustified pads with spaces but never cuts a longer text.
    return text.leftJustified(width, u' ');
}

// Rows of cells as aligned columns, two spaces apart.
QString table(const std::vector<QStringList>& rows) {
    std::vector<qsizetype> widths;
    for (const QStringList& row : rows) {
        // Widths grow to the longest row, so a row with fewer cells still lines up with the
        // columns it has.
        widths.resize(std::max(widths.size(), static_cast<std::size_t>(row.size())), 0);
        for (qsizetype i = 0; i < row.size(); ++i) {
            widths[static_cast<std::size_t>(i)] =
                std::max(widths[static_cast<std::size_t>(i)], row[i].size());
        }
    }
    QString text;
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Every cell but the last is padded to its column's width plus two, so lines end
            // without trailing spaces; with widths {8, 4}, "APN" becomes "APN" followed by seven
            // spaces.
            line += i + 1 < row.size() ? padded(row[i], widths[static_cast<std::size_t>(i)] + 2)
                                       : row[i];
        }
        text += line + u'\n';
    }
    return text;
}

QString profileTable(const DeviceProfiles& profiles, bool showSecrets) {
    const char* const wwanLabels[] = {"APN", "User name", "Password", "PDP type", "Auth type"};
    std::vector<QStringList> rows;
    QStringList head{QString()};
    // The head row's first cell is empty, above the labels' column.
    for (int nNo = 0; nNo < kWwanCount; ++nNo) {
        head.append(groupName(nNo));
    }
    rows.push_back(head);
    const std::vector<ProfileField>& fields = profileFields();
    for (std::size_t f = 0; f < std::size(wwanLabels); ++f) {
        QStringList row{QString::fromLatin1(wwanLabels[f])};
        for (int nNo = 0; nNo < kWwanCount; ++nNo) {
            // Takes the field list as starting with each WWAN group's five fields in the labels'
            // order, so group nNo's field f sits at nNo * 5 + f; for example, group 1's password
            // is at 7.
            const ProfileField& field = fields[static_cast<std::size_t>(nNo) * 5 + f];
            row.append(shownValue(field, fieldValue(profiles, field), showSecrets));
        }
        rows.push_back(row);
    }
    QString text = table(rows);
    // The Wi-Fi fields form a second, two-column table, aligned on its own widths.
    std::vector<QStringList> wifiRows;
    for (const ProfileField& field : fields) {
        if (field.nNo == kWifiGroup) {
            wifiRows.push_back(
                {field.name, shownValue(field, fieldValue(profiles, field), showSecrets)});
        }
    }
    return text + table(wifiRows);
}

QString differenceLine(const FieldDifference& d, bool diffCommand) {
    // A secret difference shows neither value, even with showSecrets.
    if (d.field.secret) {
        return QStringLiteral("    %1: (differs)\n").arg(d.field.name);
    }
    const QString expected = quoted(shownValue(d.field, d.expected, false));
    const QString actual = quoted(shownValue(d.field, d.actual, false));
    // diff and a dry run name the device first and then the file; a write names what it sent and
    // then what the device kept.
    return diffCommand
               ? QStringLiteral("    %1: device %2, file %3\n").arg(d.field.name, actual, expected)
               : QStringLiteral("    %1: wrote %2, device kept %3\n")
                     .arg(d.field.name, expected, actual);
}

QString successText(const CtlOptions& options, const DeviceRecord& record) {
    switch (options.command) {
        case Command::Write:
            if (options.dryRun) {
                return record.differences.empty()
                           ? QStringLiteral("dry run, nothing sent: no field would change")
                           : QStringLiteral("dry run, nothing sent: %1 field(s) would change")
                                 .arg(record.differences.size());
            }
            // A real write shares Watch's text.
            [[fallthrough]];
        case Command::Watch:
            return options.verify ? QStringLiteral("written and verified")
                                  : QStringLiteral("written (not verified)");
        case Command::Diff:
            return QStringLiteral("equal to the file");
        case Command::Erase:
            return QStringLiteral("erased");
        case Command::Read:
            // A read to standard output says so, rather than naming a file.
            return isStandardStream(record.file) ? QStringLiteral("written to standard output")
                                                 : QStringLiteral("saved to %1").arg(record.file);
        default:
            return QStringLiteral("ok");
    }
}

QString identityLine(const DeviceRecord& r) {
    QString line = r.target.port;
    if (!r.target.location.isEmpty()) {
        line += QStringLiteral(" (%1)").arg(r.target.location);
    }
    return line + QStringLiteral("  serial %1  MCU id %2  firmware %3\n")
                      .arg(r.identity.serial, r.identity.mcuId, r.identity.version);
}

// A list row's STATUS: "ok", or why the device could not be asked in a word or two; the
// error itself goes to standard error.
QString listStatus(const DeviceRecord& r) {
    if (r.verdict == Verdict::Ok) {
        return QStringLiteral("ok");
    }
    // With no cause given, the verdict's name stands in.
    return r.cause.isEmpty() ? verdictName(r.verdict) : r.cause;
}

// One list row's cells; `blank` for what is not known.
QStringList listCells(const CtlOptions& options, const DeviceRecord& r, const QString& blank) {
    const auto known = [&blank](const QString& text) { return text.isEmpty() ? blank : text; };
    QStringList row{r.target.port, known(r.target.location)};
    if (!options.noQuery) {
        // Firmware and MCU id come only from an Ok record; the serial is shown whenever the record
        // holds one.
        const bool ok = r.verdict == Verdict::Ok;
        row << known(ok ? r.identity.version : QString())
            << known(ok ? r.identity.mcuId : QString()) << known(r.identity.serial)
            << listStatus(r);
    }
    return row;
}

QString listText(const CtlOptions& options, const std::vector<DeviceRecord>& records) {
    // Terse rows join cells with ':' and percent-escape '%' and ':' inside them; an unknown value
    // is an empty cell rather than "-".
    if (options.terse) {
        QString text;
        for (const DeviceRecord& r : records) {
            QStringList cells = listCells(options, r, QString());
            for (QString& cell : cells) {
                cell = terseField(cell);
            }
            text += cells.join(u':') + u'\n';
        }
        return text;
    }
    std::vector<QStringList> rows;
    if (options.noQuery) {
        rows.push_back({"PORT", "LOCATION"});
    } else {
        rows.push_back({"PORT", "LOCATION", "FIRMWARE", "MCU ID", "SERIAL", "STATUS"});
    }
    for (const DeviceRecord& r : records) {
        rows.push_back(listCells(options, r, QStringLiteral("-")));
    }
    return table(rows);
}

// A field's group and key as programs name them: "wwan2" and "authType", "wifi" and "keyFormat".
QString jsonGroup(const ProfileField& field) {
    // nNo counts from 0, so the WWAN groups appear in JSON as wwan1 upward.
    return field.nNo == kWifiGroup ? QStringLiteral("wifi")
                                   : QStringLiteral("wwan%1").arg(field.nNo + 1);
}

QString jsonKey(const ProfileField& field) {
    // Only these three keys are renamed; any other key is used as it stands.
    static constexpr std::pair<const char*, const char*> renamed[] = {
        {"pdp", "pdpType"}, {"auth", "authType"}, {"keyformat", "keyFormat"}};
    for (const auto& [key, json] : renamed) {
        if (QLatin1StringView(key) == QLatin1StringView(field.key)) {
            return QString::fromLatin1(json);
        }
    }
    return QString::fromLatin1(field.key);
}

QJsonObject identityJson(const DeviceRecord& r) {
    return QJsonObject{{"port", r.target.port},
                       {"location", r.target.location},
                       {"serial", r.identity.serial},
                       {"mcuId", r.identity.mcuId},
                       {"version", r.identity.version}};
}

QJsonObject profilesJson(const DeviceProfiles& profiles, bool showSecrets) {
    QJsonObject groups;
    for (const ProfileField& field : profileFields()) {
        const QString group = jsonGroup(field);
        // The group object is read, extended and put back, because QJsonObject values are copies.
        QJsonObject values = groups.value(group).toObject();
        const QString value = fieldValue(profiles, field);
        // A hidden secret is no value: null, never the mask, which a script could write back.
        const bool hidden = field.secret && !showSecrets && !value.isEmpty();
        values.insert(jsonKey(field), hidden ? QJsonValue() : QJsonValue(value));
        groups.insert(group, values);
    }
    return groups;
}

bool listsProfiles(Command command) {
    return command == Command::Show || command == Command::Read || command == Command::Erase;
}

}  // namespace

QByteArray warningLines(const DeviceRecord& record) {
    QString text;
    for (const QString& warning : record.warnings) {
        text += QStringLiteral("kvuctl: warning: %1: %2\n").arg(deviceName(record), warning);
    }
    return text.toUtf8();
}

QString terseField(const QString& value) {
    QString out = value;
    // '%' is escaped first so that the '%' of "%3A" is not escaped again: "a:b%" becomes
    // "a%3Ab%25".
    return out.replace(u'%', QStringLiteral("%25")).replace(u':', QStringLiteral("%3A"));
}

QString deviceName(const DeviceRecord& record) {
    const QString serial = record.identity.serial.isEmpty() ? QStringLiteral("(serial unknown)")
                                                            : record.identity.serial;
    return QStringLiteral("%1 on %2").arg(serial, record.target.port);
}

QByteArray humanRecord(const CtlOptions& options, const DeviceRecord& r) {
    QString text = deviceName(r) + QStringLiteral(": ");
    switch (r.verdict) {
        case Verdict::Ok:
            text += successText(options, r) + u'\n';
            break;
        case Verdict::Differs:
            text += QStringLiteral("differs from the file\n");
            break;
        case Verdict::Invalid:
            text += QStringLiteral("NOT WRITTEN, invalid entry: %1\n").arg(r.error);
            break;
        case Verdict::Failed:
            // The window's error texts read alike ("<port> Write Error."): the cause tells them
            // apart.
            text += r.cause.isEmpty() || r.error.contains(r.cause)
                        ? QStringLiteral("FAILED at %1: %2\n").arg(r.step, r.error)
                        : QStringLiteral("FAILED at %1 (%2): %3\n").arg(r.step, r.cause, r.error);
            if (!r.failedCommand.isEmpty()) {
                text += QStringLiteral("    command: %1\n").arg(r.failedCommand);
            }
            break;
        case Verdict::Skipped:
            // --serial leaves other devices out silently; the station says why it left one.
            if (r.error.isEmpty()) {
                // An empty result: the device takes no line at all.
                return {};
            }
            text += QStringLiteral("skipped: %1\n").arg(r.error);
            break;
        case Verdict::NotStarted:
            text += QStringLiteral("not started\n");
            break;
        case Verdict::Interrupted:
            text += r.error + u'\n';
            break;
    }
    for (const FieldDifference& d : r.differences) {
        // The same mode choice as recordJson, so diff and dry run read as "device, file" and a
        // write reads as "wrote, device kept".
        text += differenceLine(d, options.command == Command::Diff || options.dryRun);
    }
    // A dry run's warnings are its result; a write's go to standard error (warningLines).
    for (const QString& warning : options.dryRun ? r.warnings : QStringList()) {
        text += QStringLiteral("    warning: %1\n").arg(warning);
    }
    for (const QString& line : r.wouldSend) {
        text += QStringLiteral("    would send: %1\n").arg(line);
    }
    if (!r.hint.isEmpty()) {
        // Each line of a hint that spans several lines is indented four spaces, like the lines
        // above it.
        text += QStringLiteral("    ") + QString(r.hint).replace(u'\n', QStringLiteral("\n    ")) +
                u'\n';
    }
    return text.toUtf8();
}

QByteArray humanResults(const CtlOptions& options, const std::vector<DeviceRecord>& records) {
    if (options.command == Command::List) {
        return listText(options, records).toUtf8();
    }
    QByteArray out;
    bool tableShown = false;
    for (const DeviceRecord& r : records) {
        if (r.verdict == Verdict::Skipped) {
            continue;
        }
        if (options.command == Command::Show && r.verdict == Verdict::Ok) {
            // A blank line separates the tables of successive devices, but none comes before the
            // first.
            if (tableShown) {
                out += '\n';
            }
            out += (identityLine(r) + profileTable(r.profiles, options.showSecrets)).toUtf8();
            tableShown = true;
            continue;
        }
        // A read without a file prints the preset text itself; with several records, each device's
        // text follows a "; " line naming it.
        if (options.command == Command::Read && options.file.isEmpty() &&
            r.verdict == Verdict::Ok) {
            QString error;
            if (records.size() > 1) {
                out += QStringLiteral("; %1\n").arg(deviceName(r)).toUtf8();
            }
            // -1 asks for every group, which presetText saves as "device.all".
            out += presetText(r.profiles, -1, options.showSecrets, error);
            continue;
        }
        out += humanRecord(options, r);
    }
    return out;
}

QJsonObject recordJson(const CtlOptions& options, const DeviceRecord& r) {
    QJsonObject object = identityJson(r);
    object.insert("outcome", verdictName(r.verdict));
    object.insert("step", r.step);
    object.insert("error", r.error);
    object.insert("cause", r.cause);
    object.insert("commitSent", r.commitSent);
    object.insert("hint", r.hint);
    object.insert("failedCommand", r.failedCommand);
    if (!r.file.isEmpty()) {
        object.insert("file", r.file);
    }
    QJsonArray differences;
    for (const FieldDifference& d : r.differences) {
        QJsonObject entry{
            {"group", jsonGroup(d.field)}, {"key", jsonKey(d.field)}, {"field", d.field.name}};
        if (d.field.secret) {
            entry.insert("differs", true);
        } else {
            // The key names what the expected value is: "file" for diff and dry run, "written" for
            // a write.
            entry.insert(options.command == Command::Diff || options.dryRun ? "file" : "written",
                         d.expected);
            entry.insert("device", d.actual);
        }
        differences.append(entry);
    }
    object.insert("differences", differences);
    object.insert("warnings", QJsonArray::fromStringList(r.warnings));
    if (options.dryRun) {
        object.insert("wouldSend", QJsonArray::fromStringList(r.wouldSend));
    }
    // Profiles appear only for show, read and erase, and only for an Ok record; secretsHidden
    // tells a program that its nulls are masked values.
    if (listsProfiles(options.command) && r.verdict == Verdict::Ok) {
        object.insert("profiles", profilesJson(r.profiles, options.showSecrets));
        object.insert("secretsHidden", !options.showSecrets);
    }
    return object;
}

QByteArray jsonResults(const CtlOptions& options, const std::vector<DeviceRecord>& records,
                       int exitStatus) {
    QJsonArray devices;
    for (const DeviceRecord& r : records) {
        if (r.verdict != Verdict::Skipped) {
            devices.append(recordJson(options, r));
        }
    }
    return jsonDocument(operationName(options.command), exitStatus, devices, {});
}

QByteArray jsonDocument(const QJsonValue& command, int exitStatus, const QJsonArray& devices,
                        const QString& error) {
    // status and exitStatus carry the same value.
    QJsonObject document{{"schemaVersion", kJsonSchemaVersion},
                         {"command", command},
                         {"status", exitStatus},
                         {"exitStatus", exitStatus},
                         {"devices", devices}};
    if (!error.isEmpty()) {
        document.insert("error", error);
    }
    QByteArray text = QJsonDocument(document).toJson(QJsonDocument::Indented);
    // The document always ends with a line break, so that the next output starts on its own line.
    if (!text.endsWith('\n')) {
        text += '\n';
    }
    return text;
}

QByteArray watchLine(const CtlOptions& options, const DeviceRecord& record) {
    // Compact and on one line, with its own schema version, command and UTC time in milliseconds,
    // so that each watch record stands alone in a stream.
    QJsonObject line = recordJson(options, record);
    line.insert("schemaVersion", kJsonSchemaVersion);
    line.insert("command", operationName(Command::Watch));
    line.insert("time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray presetText(const DeviceProfiles& profiles, int wwanGroup, bool showSecrets,
                      QString& error) {
    // The window's Save writes the file; the text comes from a file written the same way.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary folder for the preset text");
        return {};
    }
    const QString path =
        dir.filePath(wwanGroup >= 0 ? QStringLiteral("device.wwan") : QStringLiteral("device.all"));
    // The profiles are masked before saving, so the text holds the mask unless showSecrets is set;
    // the temporary folder is removed when `dir` goes out of scope.
    if (!presets::savePreset(path, wwanGroup, maskedProfiles(profiles, showSecrets), error)) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return {};
    }
    return file.readAll();
}

}  // namespace kvu::ctl
