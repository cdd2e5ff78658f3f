/*
 * Exercises the preset file functions on real files in a temporary folder: which section names
 * count as present, how readWwanPreset and readWifiPreset check values and fill a profile, why a
 * read loads nothing, what loads and saves log, the exact bytes a save writes, and round trips of
 * awkward values. A WWAN group nNo is zero-based: in an .all file it selects section WWAN(nNo+1),
 * while a .wwan file holds one [WWAN] section that loads into any group. Reads that load nothing
 * leave the profile as it was, which the kOld values make visible.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "presets/ini_file.h"
#include "presets/preset_files.h"
#include "tests/presets/file_bytes.h"
#include "tests/presets/ini_bytes.h"
#include "tests/support/log_capture.h"

namespace kvu::presets {
namespace {

using test::raw;
using namespace Qt::StringLiterals;

using test::contents;
using test::put;

// Fields in record order: APN, user name, password, PDP type, authentication type.
std::string str(const WwanProfile& p) {
    // Joining with | lets one EXPECT_EQ compare a whole profile and print every field on failure;
    // the order follows the brace initialisers used below.
    return (QStringList{p.apn, p.userName, p.password, p.pdpType, p.authType})
        .join(u'|')
        .toStdString();
}
// SSID, security, key format, passphrase.
std::string str(const WifiProfile& p) {
    return (QStringList{p.ssid, p.security, p.keyFormat, p.passphrase}).join(u'|').toStdString();
}

// Values no case file holds, put into each profile before a read so a field left untouched can be
// told from one the read replaced or cleared.
const WwanProfile kOldWwan{"old-apn", "old-user", "old-pw", "2", "2"};
const WifiProfile kOldWifi{"old-ssid", "0", "1", "old-pass"};

class PresetFiles : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // Writes the bytes under the given name, p.ini by default; cases in one loop reuse and
    // overwrite the same file.
    QString file(const QByteArray& bytes, const char* name = "p.ini") {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        put(path, bytes);
        return path;
    }
    // Only names a path; nothing is created.
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir_;
};

TEST_F(PresetFiles, SectionExistsOnlyWithExactCaseWithinTheNameList) {
    QByteArray crowded;
    // 100 names of S plus ten zero-padded digits, 11 characters each; with a NUL apiece they make
    // 1200 characters of names.
    for (int i = 0; i < 100; ++i) {
        crowded += QStringLiteral("[S%1]\r\n").arg(i, 10, 10, QChar(u'0')).toLatin1();
    }
    // 1018 characters of names and NULs leave room for 4 more before the list's two NULs.
    QByteArray almostFull = crowded.left(83 * 15) + raw("[S0000000000000000000X]\r\n");
    struct Case {
        const char* name;
        QByteArray bytes;  // empty: no file
        QString section;
        bool exists;
    };
    const std::vector<Case> cases = {
        {"exact", raw("[X]\r\n[WWAN]\r\n"), "WWAN", true},
        {"other case", raw("[wwan]\r\n[WI-FI]\r\n"), "WWAN", false},
        {"other case Wi-Fi", raw("[wwan]\r\n[WI-FI]\r\n"), "Wi-Fi", false},
        {"prefix only", raw("[WWAN1]\r\n"), "WWAN", false},
        {"no file", QByteArray(), "WWAN", false},
        {"first of 1200 characters of names", raw("[WWAN]\r\n") + crowded, "WWAN", true},
        {"beyond 1024 characters of names", crowded + raw("[WWAN]\r\n"), "WWAN", false},
        {"a name cut at the end of the list", almostFull + raw("[WWAN-and-more]\r\n"), "WWAN",
         true},
        {"a name cut at the end, whole", almostFull + raw("[WWAN-and-more]\r\n"), "WWAN-and-more",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty bytes mean no file: the path names one never written.
        const QString p = c.bytes.isEmpty() ? path("none.all") : file(c.bytes);
        EXPECT_EQ(sectionExists(c.section, p), c.exists);
    }
}

TEST_F(PresetFiles, ReadWwanPresetChecksValuesAndReplacesEveryField) {
    struct Case {
        const char* name;
        QByteArray bytes;
        int nNo;
        bool bAll;
        bool loaded;
        WwanProfile expected;
    };
    // The expectations carry the rules: AUTHTYPE 5, -1 or past 32 bits becomes 1 while non-numeric
    // or empty text stays; PDPTYPE 3 becomes 0 while 02 stays; a missing AUTHTYPE or PDPTYPE takes
    // 1 or 0 and other missing keys are cleared.
    const std::vector<Case> cases = {
        {"a .wwan file loads into any group",
         raw("[WWAN]\r\nAPN=internet\r\nUSERNAME=op\r\nPASSWORD=pw\r\nAUTHTYPE=2\r\nPDPTYPE=1\r\n"),
         2,
         false,
         true,
         {"internet", "op", "pw", "1", "2"}},
        {"AUTHTYPE 5",
         raw("[WWAN]\r\nAUTHTYPE=5\r\nPDPTYPE=0\r\n"),
         0,
         false,
         true,
         {"", "", "", "0", "1"}},
        {"AUTHTYPE -1",
         raw("[WWAN]\r\nAUTHTYPE=-1\r\nPDPTYPE=0\r\n"),
         0,
         false,
         true,
         {"", "", "", "0", "1"}},
        {"AUTHTYPE abc stays",
         raw("[WWAN]\r\nAUTHTYPE=abc\r\nPDPTYPE=0\r\n"),
         0,
         false,
         true,
         {"", "", "", "0", "abc"}},
        {"empty AUTHTYPE stays empty",
         raw("[WWAN]\r\nAUTHTYPE=\r\nPDPTYPE=0\r\n"),
         0,
         false,
         true,
         {"", "", "", "0", ""}},
        {"AUTHTYPE beyond 32 bits",
         raw("[WWAN]\r\nAUTHTYPE=4294967297\r\nPDPTYPE=0\r\n"),
         0,
         false,
         true,
         {"", "", "", "0", "1"}},
        {"PDPTYPE 02 stays 02",
         raw("[WWAN]\r\nAUTHTYPE=0\r\nPDPTYPE=02\r\n"),
         0,
         false,
         true,
         {"", "", "", "02", "0"}},
        {"PDPTYPE 3",
         raw("[WWAN]\r\nAUTHTYPE=0\r\nPDPTYPE=3\r\n"),
         0,
         false,
         true,
         {"", "", "", "0", "0"}},
        {"missing keys clear the fields or take the defaults",
         raw("[WWAN]\r\nAPN=a\r\n"),
         1,
         false,
         true,
         {"a", "", "", "0", "1"}},
        {".all file, group 4",
         raw("[WWAN3]\r\nAPN=three\r\n[WWAN4]\r\nAPN=four\r\n"),
         3,
         true,
         true,
         {"four", "", "", "0", "1"}},
        {"section in other case", raw("[wwan]\r\nAPN=a\r\n"), 0, false, false, kOldWwan},
        {".all file read as .wwan", raw("[WWAN1]\r\nAPN=a\r\n"), 0, false, false, kOldWwan},
        {"group 5 does not exist", raw("[WWAN5]\r\nAPN=a\r\n"), 4, true, false, kOldWwan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WwanProfile record = kOldWwan;
        // loaded() is checked, then the record, so a refused read must also leave kOldWwan in
        // place.
        EXPECT_EQ(readWwanPreset(c.nNo, file(c.bytes), c.bAll, record).loaded(), c.loaded);
        EXPECT_EQ(str(record), str(c.expected));
    }
    WwanProfile record = kOldWwan;
    // A missing file loads nothing and keeps the record; the PresetRead is tested here as a bool.
    EXPECT_FALSE(readWwanPreset(0, path("missing.wwan"), false, record));
    EXPECT_EQ(str(record), str(kOldWwan));
}

TEST_F(PresetFiles, ReadWifiPresetChecksValues) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool loaded;
        WifiProfile expected;
    };
    // SECURITY 2 becomes 1 and PWTYPE 2 becomes 0, the same values a missing key takes; PWTYPE
    // fills keyFormat, the third field of str.
    const std::vector<Case> cases = {
        {"all keys",
         raw("[Wi-Fi]\r\nSSID=ap\r\nPASSPHRASE=secret\r\nSECURITY=0\r\nPWTYPE=1\r\n"),
         true,
         {"ap", "0", "1", "secret"}},
        {"SECURITY 2, PWTYPE 2",
         raw("[Wi-Fi]\r\nSECURITY=2\r\nPWTYPE=2\r\n"),
         true,
         {"", "1", "0", ""}},
        {"no SECURITY, no PWTYPE", raw("[Wi-Fi]\r\nSSID=ap\r\n"), true, {"ap", "1", "0", ""}},
        {"section in other case", raw("[WI-FI]\r\nSSID=ap\r\n"), false, kOldWifi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WifiProfile record = kOldWifi;
        EXPECT_EQ(readWifiPreset(file(c.bytes), record).loaded(), c.loaded);
        EXPECT_EQ(str(record), str(c.expected));
    }
}

TEST_F(PresetFiles, AReadThatLoadsNothingSaysWhy) {
    using Outcome = PresetRead::Outcome;
    struct Case {
        const char* name;
        QString file;
        int nNo;  // -1: the Wi-Fi section
        bool isAll;
        Outcome outcome;
        const char* problem;  // %1 stands for the path
    };
    // Fifteen bytes of section and key plus kMaxIniFileSize semicolons: over the limit by 15,
    // refused as unreadable rather than read as empty.
    const QString big =
        file(raw("[WWAN]\r\nAPN=x\r\n") + QByteArray(kMaxIniFileSize, ';'), "big.wwan");
    // leftJustified pads the text with semicolons to exactly kMaxIniFileSize bytes, the largest
    // size still read.
    const QString limit =
        file(raw("[WWAN]\r\nAPN=x\r\n;").leftJustified(kMaxIniFileSize, ';'), "limit.wwan");
    // Sections WWAN1 and Wi-Fi only: nNo 0 read as .wwan looks for WWAN and nNo 1 as .all for
    // WWAN2, both absent.
    const QString all = file(raw("[WWAN1]\r\nAPN=a\r\n[Wi-Fi]\r\nSSID=s\r\n"), "p.all");
    const std::vector<Case> cases = {
        {"missing file", path("missing.wwan"), 0, false, Outcome::NoFile,
         "The file %1 does not exist."},
        {"missing file, Wi-Fi", path("missing.wifi"), -1, false, Outcome::NoFile,
         "The file %1 does not exist."},
        {"a folder", dir_.path(), 1, false, Outcome::Unreadable,
         "The file %1 cannot be read.\nNot a regular file"},
        {"larger than 1 MiB is not an empty file", big, 0, false, Outcome::Unreadable,
         "The file %1 cannot be read.\nFile is larger than 1 MiB"},
        {"exactly 1 MiB is read", limit, 0, false, Outcome::Loaded, ""},
        {"no WWAN section in an .all file", all, 0, false, Outcome::NoSection,
         "The file %1 holds no section WWAN."},
        {"no WWAN2 section", all, 1, true, Outcome::NoSection,
         "The file %1 holds no section WWAN2."},
        {"the WWAN1 section", all, 0, true, Outcome::Loaded, ""},
        {"the Wi-Fi section", all, -1, false, Outcome::Loaded, ""},
        {"no Wi-Fi section", limit, -1, false, Outcome::NoSection,
         "The file %1 holds no section Wi-Fi."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WwanProfile wwan = kOldWwan;
        WifiProfile wifi = kOldWifi;
        // A negative nNo picks the Wi-Fi read; the other arguments serve the WWAN read.
        const PresetRead read =
            c.nNo < 0 ? readWifiPreset(c.file, wifi) : readWwanPreset(c.nNo, c.file, c.isAll, wwan);
        EXPECT_EQ(read.outcome, c.outcome);
        // The expected message fills %1 with the path in native separators; a loaded read has no
        // problem text.
        EXPECT_EQ(
            presetReadProblem(c.file, read).toStdString(),
            c.outcome == Outcome::Loaded
                ? std::string()
                : QString::fromUtf8(c.problem).arg(QDir::toNativeSeparators(c.file)).toStdString());
        // Any outcome but Loaded leaves both profiles unchanged.
        if (c.outcome != Outcome::Loaded) {
            EXPECT_EQ(str(wwan), str(kOldWwan));
            EXPECT_EQ(str(wifi), str(kOldWifi));
        }
    }
}

// A failed load still logs its one info line, numbering WWAN groups from 1: nNo 2 is Preset 3.
TEST_F(PresetFiles, LoadWritesOnlyItsFirstLogLine) {
    const QString p = file(raw("[wwan]\r\n[WI-FI]\r\n"));
    const std::string shown = p.toStdString();
    kvu::test::LogCapture log;
    WwanProfile wwan;
    WifiProfile wifi;
    // Lowercase [wwan] and uppercase [WI-FI] match no section, so both reads load nothing and log
    // nothing more.
    EXPECT_FALSE(readWwanPreset(2, p, false, wwan));
    EXPECT_FALSE(readWifiPreset(p, wifi));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Load WWAN Preset 3 [" + shown + "]",
                                                     "Load WiFi Preset [" + shown + "]"}));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.level, spdlog::level::info);
    }
}

// Each save logs a header and one info line per value; a non-empty password or passphrase shows as
// eight asterisks, an empty one as nothing after the key.
TEST_F(PresetFiles, SaveLogsEveryValueWithSecretsMasked) {
    const QString p = path("p.all");
    const std::string shown = p.toStdString();
    kvu::test::LogCapture log;
    QString error;
    // nNo 1 logs as WWAN 2; the fourth and fifth values appear as PDP and Auth.
    ASSERT_TRUE(writeWwanPreset(1, p, true, {"apn", "user", "pw", "2", "1"}, error));
    ASSERT_TRUE(writeWwanPreset(2, p, true, {"apn", "user", "", "0", "0"}, error));
    ASSERT_TRUE(writeWifiPreset(p, {"ap", "1", "0", "phrase"}, error));
    ASSERT_TRUE(writeWifiPreset(p, {"ap", "1", "0", ""}, error));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               "Save WWAN Preset 2 [" + shown + "]",
                               "Save WWAN 2 APN apn",
                               "Save WWAN 2 username user",
                               "Save WWAN 2 password ********",
                               "Save WWAN 2 PDP 2",
                               "Save WWAN 2 Auth 1",
                               "Save WWAN Preset 3 [" + shown + "]",
                               "Save WWAN 3 APN apn",
                               "Save WWAN 3 username user",
                               "Save WWAN 3 password ",
                               "Save WWAN 3 PDP 0",
                               "Save WWAN 3 Auth 0",
                               "Save WiFi Preset [" + shown + "]",
                               "Save WiFi SSID ap",
                               "Save WiFi security 1",
                               "Save WiFi key_fmt 0",
                               "Save WiFi passphrase ********",
                               "Save WiFi Preset [" + shown + "]",
                               "Save WiFi SSID ap",
                               "Save WiFi security 1",
                               "Save WiFi key_fmt 0",
                               "Save WiFi passphrase ",
                           }));
    // The passphrase itself never reaches the log.
    EXPECT_FALSE(log.anyContains("phrase ph"));
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.level, spdlog::level::info);
    }
}

// New files list APN, USERNAME, PASSWORD, AUTHTYPE, PDPTYPE, with AUTHTYPE before PDPTYPE unlike
// the profile's order, every line ending CR LF.
TEST_F(PresetFiles, NewFilesHoldTheKeysInOrderWithCrLf) {
    const WwanProfile first{"internet", "operator", "", "0", "1"};
    const WwanProfile empty{"", "", "", "0", "0"};
    const WifiProfile wifi{"office-ap", "1", "0", ""};
    const QByteArray wwanSection =
        raw("APN=internet\r\nUSERNAME=operator\r\nPASSWORD=\r\nAUTHTYPE=1\r\nPDPTYPE=0\r\n");
    const QByteArray emptySection =
        raw("APN=\r\nUSERNAME=\r\nPASSWORD=\r\nAUTHTYPE=0\r\nPDPTYPE=0\r\n");
    const QByteArray wifiSection =
        raw("SSID=office-ap\r\nPASSPHRASE=\r\nSECURITY=1\r\nPWTYPE=0\r\n");
    QString error;

    // With bAll false the section is [WWAN] whatever nNo is.
    ASSERT_TRUE(writeWwanPreset(2, path("p.wwan"), false, first, error));
    EXPECT_EQ(contents(path("p.wwan")), "[WWAN]\r\n" + wwanSection);

    ASSERT_TRUE(writeWifiPreset(path("p.wifi"), wifi, error));
    EXPECT_EQ(contents(path("p.wifi")), "[Wi-Fi]\r\n" + wifiSection);

    const QString all = path("p.all");
    ASSERT_TRUE(writeWwanPreset(0, all, true, first, error));
    // Groups 1 to 3 fill the remaining groups, so the expected file holds four WWAN sections then
    // Wi-Fi.
    for (int nNo = 1; nNo < kWwanCount; ++nNo) {
        ASSERT_TRUE(writeWwanPreset(nNo, all, true, empty, error));
    }
    ASSERT_TRUE(writeWifiPreset(all, wifi, error));
    EXPECT_EQ(contents(all), "[WWAN1]\r\n" + wwanSection + "[WWAN2]\r\n" + emptySection +
                                 "[WWAN3]\r\n" + emptySection + "[WWAN4]\r\n" + emptySection +
                                 "[Wi-Fi]\r\n" + wifiSection);
}

TEST_F(PresetFiles, WwanPresetSavedIntoAnAllFileAddsItsSectionAndLoads) {
    // An existing file with a lowercase section, a comment, LF endings and no final newline.
    const QByteArray all =
        raw("[WWAN1]\r\nAPN=one\r\n[wwan2] ; kept\nAPN = 'two'\n[Wi-Fi]\r\n"
            "SSID=ap\r\nSECURITY=0");
    const QString p = file(all, "p.all");
    const WwanProfile saved{"internet", "op", "pw", "1", "2"};
    QString error;
    ASSERT_TRUE(writeWwanPreset(0, p, false, saved, error)) << error.toStdString();
    // The old bytes stay as they were; the save adds a CR LF to end the unterminated last line and
    // appends a [WWAN] section.
    EXPECT_EQ(contents(p), all + raw("\r\n[WWAN]\r\nAPN=internet\r\nUSERNAME=op\r\nPASSWORD=pw\r\n"
                                     "AUTHTYPE=2\r\nPDPTYPE=1\r\n"));

    WwanProfile loaded;
    // Read as a .wwan file into group 2, the new section gives back the saved profile; read as an
    // .all file, group 0 still finds WWAN1.
    ASSERT_TRUE(readWwanPreset(2, p, false, loaded));
    EXPECT_EQ(str(loaded), str(saved));
    ASSERT_TRUE(readWwanPreset(0, p, true, loaded));
    EXPECT_EQ(loaded.apn, "one");
}

TEST_F(PresetFiles, AllFiveProfilesReadBackAsWritten) {
    // Edge spaces, quotes, '=', ';', a tab, non-Latin letters, empty fields and a 1023-character
    // APN, each of which must come back unchanged.
    const std::array<WwanProfile, kWwanCount> wwan = {
        WwanProfile{" spaced ", "'quoted'", u"p\u00E4ss \u4E2D"_s, "2", "1"},
        WwanProfile{"", "", "", "", ""},
        WwanProfile{"a=b;c", "\"", "x\ty", "abc", "02"},
        WwanProfile{QString(1023, u'a'), "user", "\"\"", "0", "0"},
    };
    const WifiProfile wifi{u"caf\u00E9"_s, "0", "1", " \"phrase\" "};
    const QString p = path("p.all");
    QString error;
    for (int nNo = 0; nNo < kWwanCount; ++nNo) {
        ASSERT_TRUE(writeWwanPreset(nNo, p, true, wwan[nNo], error)) << error.toStdString();
    }
    ASSERT_TRUE(writeWifiPreset(p, wifi, error)) << error.toStdString();
    EXPECT_TRUE(contents(p).startsWith("\xFF\xFE"));  // the CJK letter needs UTF-16LE

    for (int nNo = 0; nNo < kWwanCount; ++nNo) {
        SCOPED_TRACE(nNo);
        WwanProfile loaded = kOldWwan;
        // Each group reads back from its own section, WWAN1 to WWAN4.
        ASSERT_TRUE(readWwanPreset(nNo, p, true, loaded));
        EXPECT_EQ(str(loaded), str(wwan[nNo]));
    }
    WifiProfile loaded = kOldWifi;
    ASSERT_TRUE(readWifiPreset(p, loaded));
    EXPECT_EQ(str(loaded), str(wifi));
}

TEST_F(PresetFiles, FailedSavesReturnFalseWithTheReason) {
    QString error;
    const QString inMissingFolder = path("missing/p.wifi");
    // A folder that does not exist makes the save fail with an error starting with the native path
    // and ": ".
    EXPECT_FALSE(writeWifiPreset(inMissingFolder, {"ap", "1", "0", ""}, error));
    EXPECT_TRUE(error.startsWith(QDir::toNativeSeparators(inMissingFolder) + ": "))
        << error.toStdString();

    const QByteArray old = raw("[WWAN]\r\nAPN=old\r\n");
    const QString p = file(old, "p.wwan");
    error.clear();
    // A CR LF inside a value would start a new key line; the save refuses it, names the USERNAME
    // key and leaves the file byte for byte.
    EXPECT_FALSE(writeWwanPreset(0, p, false, {"new", "a\r\nPASSWORD=x", "", "0", "0"}, error));
    EXPECT_TRUE(error.contains("USERNAME")) << error.toStdString();
    EXPECT_EQ(contents(p), old);

    error.clear();
    // nNo 4 lies past the four groups numbered from 0: the save fails with a message and the file
    // is untouched.
    EXPECT_FALSE(writeWwanPreset(4, p, true, kOldWwan, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contents(p), old);
}

}  // namespace
}  // namespace kvu::presets
