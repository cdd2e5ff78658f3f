// The preset operations: one WWAN profile (.wwan, section "WWAN"), the Wi-Fi profile (.wifi,
// section "Wi-Fi") or all five (.all, "WWAN1".."WWAN4" and "Wi-Fi") to and from preset files.
#pragma once

#include <QString>
#include <QStringList>

#include "settings/profiles.h"

namespace kvu::presets {

// True when the file lists a section of exactly this name, case included. The names are seen
// as the platform lists them, into 1024 characters: later names are missing, the last may be cut.
bool sectionExists(const QString& section, const QString& file);
bool isSectionListed(const QStringList& sectionNames, const QString& section);

// "WWAN" for a .wwan file, "WWAN1".."WWAN4" (nNo + 1) for an .all file.
QString wwanSectionName(int nNo, bool isAll);

// How a read of one section ended. Anything but Loaded leaves the record untouched.
struct PresetRead {
    enum class Outcome { Loaded, NoGroup, NoFile, Unreadable, NoSection };
    Outcome outcome = Outcome::Loaded;
    QString section;  // the section looked for
    QString reason;   // why the file could not be read, for Unreadable
    bool loaded() const { return outcome == Outcome::Loaded; }
    explicit operator bool() const { return loaded(); }
};

// Replace every field of the record from the file's section; not loaded (record untouched) for
// a group outside 0..3, a file that is missing or cannot be read whole, or one without that
// section.
PresetRead readWwanPreset(int nNo, const QString& file, bool isAll, WwanProfile& record);
PresetRead readWifiPreset(const QString& file, WifiProfile& record);

// What the operator is told of a read that loaded nothing: the file, and the section that was
// missing or why the file could not be read. Empty for a loaded read.
QString presetReadProblem(const QString& file, const PresetRead& read);

// Merge the record into the file, adding the file or section where missing. False with an
// error text naming the path and the system's reason when the file cannot be saved.
bool writeWwanPreset(int nNo, const QString& file, bool isAll, const WwanProfile& record,
                     QString& error);
bool writeWifiPreset(const QString& file, const WifiProfile& record, QString& error);

}  // namespace kvu::presets
