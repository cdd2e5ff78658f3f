/*
 * Loads and saves the WWAN and Wi-Fi profile records in INI preset files. A read first goes
 * through openSection, which sorts out a missing file, an unreadable file or a missing section
 * before any field is touched. It then copies the text fields and range-checks the enumerated
 * ones, falling back to defaults. A write logs each field, masking secrets through secretForLog.
 * writeSection then reads the current file for update, sets the keys and saves the whole document
 * through writeIniFile, so other sections survive. Whether a section is present is judged by
 * isSectionListed, which reproduces the platform's 1024-character list of section names.
 */
#include "presets/preset_files.h"

#include <spdlog/spdlog.h>

#include <QDir>
#include <utility>

#include "logging/log_format.h"
#include "presets/ini_file.h"

namespace kvu::presets {

namespace {

// The platform lists section names into this many characters, each name followed by a NUL
// and the list by a final NUL.
constexpr qsizetype kNameListSize = 1024;

const QString kWifiSection = QStringLiteral("Wi-Fi");

// An enumerated field keeps its text when its decimal value is in [low, high].
QString checkedDigit(const QString& text, int low, int high, const QString& fallback) {
    // If readDecimal gives 7 for AUTHTYPE, which is outside 0..2, the fallback "1" is kept instead
    // of the file's text.
    const int value = readDecimal(text);
    return value >= low && value <= high ? text : fallback;
}

bool isWwanGroup(int nNo) {
    return nNo >= 0 && nNo < kWwanCount;
}

using KeyValues = std::initializer_list<std::pair<const char*, const QString*>>;

// The whole file is read first so that other sections and keys are kept. A failed read stops the
// save, so an unreadable file is never replaced by one holding only this section.
bool writeSection(const QString& file, const QString& section, KeyValues values, QString& error) {
    IniDocument document;
    if (!readIniFileForUpdate(file, document, error)) {
        return false;
    }
    for (const auto& [key, value] : values) {
        // Keys are set in list order on the in-memory document. The first value with a line break
        // aborts the save before anything reaches the disk.
        if (!document.setValue(section, QString::fromLatin1(key), *value)) {
            error = QStringLiteral("%1: the %2 value holds a line break and cannot be saved")
                        .arg(QDir::toNativeSeparators(file), QString::fromLatin1(key));
            return false;
        }
    }
    return writeIniFile(file, document, error);
}

}  // namespace

bool isSectionListed(const QStringList& sectionNames, const QString& section) {
    // For example, take two names of 1000 and 30 characters. total is 1001 + 31 = 1032, which with
    // the final NUL exceeds 1024, so limit becomes 1022. The first name is compared whole. The
    // second has only 21 characters of room, so a section equal to those first 21 characters
    // counts as listed.
    qsizetype total = 0;
    for (const QString& name : sectionNames) {
        total += name.size() + 1;
    }
    // A list too long for the buffer is cut to its first 1022 characters and two NULs, so the
    // last name may stand there only in part.
    const qsizetype limit = total + 1 <= kNameListSize ? total : kNameListSize - 2;
    qsizetype used = 0;
    for (const QString& name : sectionNames) {
        const qsizetype room = limit - used;
        // Names that start past the limit are treated as absent.
        if (room <= 0) {
            break;
        }
        if (QStringView(name).left(room) == section) {
            return true;
        }
        used += name.size() + 1;
    }
    return false;
}

bool sectionExists(const QString& section, const QString& file) {
    // An unreadable file gives no names, so the section counts as absent.
    return isSectionListed(readIniFile(file).sectionNames(), section);
}

QString wwanSectionName(int nNo, bool isAll) {
    return isAll ? QStringLiteral("WWAN%1").arg(nNo + 1) : QStringLiteral("WWAN");
}

namespace {

// The file's document, or the outcome that explains why there is none to read from.
PresetRead openSection(const QString& file, const QString& section, IniDocument& document) {
    // The outcome starts as Loaded; reason is filled in only when the read fails.
    PresetRead read;
    read.section = section;
    switch (readIniFileOrReason(file, document, read.reason)) {
        case IniRead::Missing:
            read.outcome = PresetRead::Outcome::NoFile;
            return read;
        case IniRead::Failed:
            read.outcome = PresetRead::Outcome::Unreadable;
            return read;
        case IniRead::Read:
            break;
    }
    // A file that reads fine but lacks the section still loads nothing, and the caller leaves the
    // record untouched.
    if (!isSectionListed(document.sectionNames(), section)) {
        read.outcome = PresetRead::Outcome::NoSection;
    }
    return read;
}

}  // namespace

PresetRead readWwanPreset(int nNo, const QString& file, bool isAll, WwanProfile& record) {
    spdlog::info("Load WWAN Preset {} [{}]", nNo + 1, file);
    if (!isWwanGroup(nNo)) {
        // A bad index returns before the file is opened. The log line above still shows nNo + 1,
        // so index 4 logs as 5.
        return {PresetRead::Outcome::NoGroup, {}, {}};
    }
    const QString section = wwanSectionName(nNo, isAll);
    IniDocument document;
    const PresetRead read = openSection(file, section, document);
    if (!read.loaded()) {
        return read;
    }
    // Missing text keys read as empty. The enumerated keys default to "1" and "0" when absent and
    // are then range-checked.
    record.apn = document.value(section, u"APN", QString());
    record.userName = document.value(section, u"USERNAME", QString());
    record.password = document.value(section, u"PASSWORD", QString());
    record.authType =
        checkedDigit(document.value(section, u"AUTHTYPE", QStringLiteral("1")), 0, 2, "1");
    record.pdpType =
        checkedDigit(document.value(section, u"PDPTYPE", QStringLiteral("0")), 0, 2, "0");
    return read;
}

PresetRead readWifiPreset(const QString& file, WifiProfile& record) {
    spdlog::info("Load WiFi Preset [{}]", file);
    IniDocument document;
    const PresetRead read = openSection(file, kWifiSection, document);
    if (!read.loaded()) {
        return read;
    }
    record.ssid = document.value(kWifiSection, u"SSID", QString());
    record.passphrase = document.value(kWifiSection, u"PASSPHRASE", QString());
    // Both Wi-Fi choices accept only 0 or 1.
    record.security =
        checkedDigit(document.value(kWifiSection, u"SECURITY", QStringLiteral("1")), 0, 1, "1");
    record.keyFormat =
        checkedDigit(document.value(kWifiSection, u"PWTYPE", QStringLiteral("0")), 0, 1, "0");
    return read;
}

QString presetReadProblem(const QString& file, const PresetRead& read) {
    const QString shown = QDir::toNativeSeparators(file);
    switch (read.outcome) {
        case PresetRead::Outcome::Loaded:
            return {};
        case PresetRead::Outcome::NoGroup:
            return QStringLiteral("There is no such WWAN group.");
        case PresetRead::Outcome::NoFile:
            return QStringLiteral("The file %1 does not exist.").arg(shown);
        case PresetRead::Outcome::Unreadable:
            // The system's reason goes on a line of its own under the file name.
            return QStringLiteral("The file %1 cannot be read.\n%2").arg(shown, read.reason);
        case PresetRead::Outcome::NoSection:
            return QStringLiteral("The file %1 holds no section %2.").arg(shown, read.section);
    }
    // Reached only for a value outside the enumeration.
    return {};
}

bool writeWwanPreset(int nNo, const QString& file, bool isAll, const WwanProfile& record,
                     QString& error) {
    spdlog::info("Save WWAN Preset {} [{}]", nNo + 1, file);
    // An invalid group is refused before anything is logged or written, with the group shown
    // counted from 1.
    if (!isWwanGroup(nNo)) {
        error = QStringLiteral("There is no WWAN group %1").arg(nNo + 1);
        return false;
    }
    const int n = nNo + 1;
    spdlog::info("Save WWAN {} APN {}", n, record.apn);
    spdlog::info("Save WWAN {} username {}", n, record.userName);
    // The password is logged only through secretForLog.
    spdlog::info("Save WWAN {} password {}", n, secretForLog(record.password));
    spdlog::info("Save WWAN {} PDP {}", n, record.pdpType);
    spdlog::info("Save WWAN {} Auth {}", n, record.authType);
    // writeSection adds the section, or the file, when it is missing and leaves other sections as
    // they were.
    return writeSection(file, wwanSectionName(nNo, isAll),
                        {{"APN", &record.apn},
                         {"USERNAME", &record.userName},
                         {"PASSWORD", &record.password},
                         {"AUTHTYPE", &record.authType},
                         {"PDPTYPE", &record.pdpType}},
                        error);
}

bool writeWifiPreset(const QString& file, const WifiProfile& record, QString& error) {
    spdlog::info("Save WiFi Preset [{}]", file);
    spdlog::info("Save WiFi SSID {}", record.ssid);
    spdlog::info("Save WiFi security {}", record.security);
    spdlog::info("Save WiFi key_fmt {}", record.keyFormat);
    // The passphrase is logged only through secretForLog.
    spdlog::info("Save WiFi passphrase {}", secretForLog(record.passphrase));
    return writeSection(file, kWifiSection,
                        {{"SSID", &record.ssid},
                         {"PASSPHRASE", &record.passphrase},
                         {"SECURITY", &record.security},
                         {"PWTYPE", &record.keyFormat}},
                        error);
}

}  // namespace kvu::presets
