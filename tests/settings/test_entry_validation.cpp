// The entry checks before a Write, from one table: which entry fails first and with what text.
#include "settings/entry_validation.h"

#include <gtest/gtest.h>

#include <functional>

namespace kvu {
namespace {

// One row of the table: the texts to enter, then the expected first rejection. nNo is zero-based,
// so 0 to 3 give the messages "WWAN 1" to "WWAN 4" and 4 gives "Wi-Fi". When nNo is -1, entry and
// message are not checked.
struct Case {
    const char* name;
    // Changes only the fields a case needs; every other field keeps the value of a default-built
    // EnteredTexts.
    std::function<void(EnteredTexts&)> enter;
    // Expected rejection; nNo -1: everything passes.
    int nNo;
    EntryKind entry;
    const char* message;
};

// Builds test lengths without long literals: repeat("a", 33) gives 33 characters, one more than
// the APN limit.
QString repeat(const char* unit, int count) {
    return QString::fromUtf8(unit).repeated(count);
}

// A character outside the Basic Multilingual Plane: two UTF-16 units.
const QString kOutsideBmp = QString::fromUtf8("\xF0\x9F\x98\x80");

// Checks every entry in one call to firstRejectedEntry, so each case shows the order of the checks
// as well as the rule. The cases that set no keyFormat get the ASCII messages, so a default
// EnteredTexts uses the ASCII passphrase rules.
TEST(EntryValidation, FirstFailingEntryAndItsMessage) {
    // Boundary pairs sit next to each other (32 and 33, 7/8 and 63/64), so a limit that is off by
    // one fails exactly one row.
    const Case cases[] = {
        {"all empty passes", [](EnteredTexts&) {}, -1, EntryKind::Apn, ""},
        {"APN of 32 passes", [](EnteredTexts& t) { t.wwan[0].apn = repeat("a", 32); }, -1,
         EntryKind::Apn, ""},
        {"APN of 33", [](EnteredTexts& t) { t.wwan[1].apn = repeat("a", 33); }, 1, EntryKind::Apn,
         "WWAN 2 - APN\nPlease enter 32 characters or less."},
        {"long user name with a space gets the character message",
         [](EnteredTexts& t) { t.wwan[0].userName = repeat("a", 40) + " x"; }, 0,
         EntryKind::UserName,
         "WWAN 1 - User Name\nPlease enter only ASCII characters other than spaces."},
        {"accented password in WWAN3, WWAN4 and Wi-Fi not tested",
         [](EnteredTexts& t) {
             // Only WWAN 3 is expected. The overlong WWAN 4 APN and the SSID with a space are
             // never reached, because the checks stop at the first failing group.
             t.wwan[0].apn = "internet";
             t.wwan[1].password = "ok-pass";
             t.wwan[2].password = QString::fromUtf8("caf\xC3\xA9");
             t.wwan[3].apn = repeat("b", 50);
             t.ssid = "bad ssid";
         },
         2, EntryKind::Password,
         "WWAN 3 - Password\nPlease enter only ASCII characters other than spaces."},
        {"order within a group: APN before user name",
         [](EnteredTexts& t) {
             // The user name is set first and is also invalid, yet the APN message is expected:
             // the check order inside a group, not the order of assignment, decides the result.
             t.wwan[3].userName = "x y";
             t.wwan[3].apn = repeat("c", 33);
         },
         3, EntryKind::Apn, "WWAN 4 - APN\nPlease enter 32 characters or less."},
        {"a tab fails the ASCII rule like a space",
         [](EnteredTexts& t) {
             t.wwan[0].apn = "in\tternet";
             // This SSID would fail by itself (next case). The expected WWAN 1 result shows that
             // the WWAN groups are checked before Wi-Fi.
             t.ssid = "\x01\x7F";
         },
         0, EntryKind::Apn, "WWAN 1 - APN\nPlease enter only ASCII characters other than spaces."},
        {"a control character or DEL in the SSID fails the ASCII rule",
         [](EnteredTexts& t) { t.ssid = "\x01\x7F"; }, 4, EntryKind::Ssid,
         "Wi-Fi - SSID\nPlease enter only ASCII characters other than spaces."},
        {"a line break in a password fails the ASCII rule",
         [](EnteredTexts& t) { t.wwan[2].password = "pass\nword"; }, 2, EntryKind::Password,
         "WWAN 3 - Password\nPlease enter only ASCII characters other than spaces."},
        {"DEL in an ASCII passphrase of 8 fails the ASCII rule",
         [](EnteredTexts& t) { t.passphrase = "passwor\x7F"; }, 4, EntryKind::Passphrase,
         "Wi-Fi - Passphrase (ASCII)\nPlease enter only ASCII characters other than spaces."},
        {"the printable ends '!' and '~' pass",
         [](EnteredTexts& t) {
             // '!' (0x21) and '~' (0x7E) are the lowest and highest characters that pass. Space
             // (0x20) and DEL (0x7F) sit just outside and fail in the cases above.
             t.wwan[0].apn = "!~";
             t.passphrase = "!!!!~~~~";
         },
         -1, EntryKind::Apn, ""},
        {"outside the BMP fails the ASCII rule",
         [](EnteredTexts& t) { t.ssid = "net" + kOutsideBmp; }, 4, EntryKind::Ssid,
         "Wi-Fi - SSID\nPlease enter only ASCII characters other than spaces."},
        {"SSID of 33", [](EnteredTexts& t) { t.ssid = repeat("s", 33); }, 4, EntryKind::Ssid,
         "Wi-Fi - SSID\nPlease enter 32 characters or less."},
        {"ASCII passphrase of 7", [](EnteredTexts& t) { t.passphrase = repeat("p", 7); }, 4,
         EntryKind::Passphrase,
         "Wi-Fi - Passphrase (ASCII)\nPlease enter characters length of 8 to 63."},
        {"ASCII passphrase of 8 passes", [](EnteredTexts& t) { t.passphrase = repeat("p", 8); }, -1,
         EntryKind::Passphrase, ""},
        {"ASCII passphrase of 63 passes", [](EnteredTexts& t) { t.passphrase = repeat("p", 63); },
         -1, EntryKind::Passphrase, ""},
        {"ASCII passphrase of 64", [](EnteredTexts& t) { t.passphrase = repeat("p", 64); }, 4,
         EntryKind::Passphrase,
         "Wi-Fi - Passphrase (ASCII)\nPlease enter characters length of 8 to 63."},
        {"ASCII passphrase of 10 with a space: length passes first",
         [](EnteredTexts& t) { t.passphrase = "pass word1"; }, 4, EntryKind::Passphrase,
         "Wi-Fi - Passphrase (ASCII)\nPlease enter only ASCII characters other than spaces."},
        {"ASCII passphrase: a BMP-outside character counts two units",
         [](EnteredTexts& t) { t.passphrase = repeat("p", 62) + kOutsideBmp; }, 4,
         EntryKind::Passphrase,
         "Wi-Fi - Passphrase (ASCII)\nPlease enter characters length of 8 to 63."},
        {"HEX passphrase of 63",
         [](EnteredTexts& t) {
             // keyFormat 1 selects the HEX rules. 63 characters fail on length before their
             // characters are looked at.
             t.keyFormat = 1;
             t.passphrase = repeat("a", 63);
         },
         4, EntryKind::Passphrase, "Wi-Fi - Passphrase (HEX)\nPlease enter 64 digits."},
        {"HEX passphrase of 65 whatever its characters",
         [](EnteredTexts& t) {
             t.keyFormat = 1;
             // 'z' is not a hex digit, but only the length message is expected, so length is
             // checked first.
             t.passphrase = repeat("z", 65);
         },
         4, EntryKind::Passphrase, "Wi-Fi - Passphrase (HEX)\nPlease enter 64 digits."},
        {"HEX passphrase of 64 with a g",
         [](EnteredTexts& t) {
             t.keyFormat = 1;
             t.passphrase = repeat("0", 63) + "g";
         },
         4, EntryKind::Passphrase,
         "Wi-Fi - Passphrase (HEX)\nPlease enter only hexadecimal characters."},
        {"HEX passphrase of 64 mixed case passes",
         [](EnteredTexts& t) {
             t.keyFormat = 1;
             // The unit is 22 characters, so three copies make 66. left(64) cuts this to exactly
             // 64 valid characters of both cases.
             t.passphrase = repeat("0123456789abcdefABCDEF", 3).left(64);
         },
         -1, EntryKind::Passphrase, ""},
        {"no Key Format selection takes the HEX rules",
         [](EnteredTexts& t) {
             // With -1, the 11-character "password123" gets the HEX length message rather than
             // passing as an ASCII passphrase of 8 to 63.
             t.keyFormat = -1;
             t.passphrase = "password123";
         },
         4, EntryKind::Passphrase, "Wi-Fi - Passphrase (HEX)\nPlease enter 64 digits."},
        {"empty passphrase passes with HEX", [](EnteredTexts& t) { t.keyFormat = 1; }, -1,
         EntryKind::Passphrase, ""},
    };
    // An ASSERT failure inside this loop ends the whole test, so cases after a missing rejection
    // go unchecked until it is fixed.
    for (const Case& c : cases) {
        // Labels any failure below with the case name, because all cases share one test.
        SCOPED_TRACE(c.name);
        // Built fresh for each case so that no value entered by one case carries into the next.
        EnteredTexts texts;
        c.enter(texts);
        const std::optional<EntryRejection> got = firstRejectedEntry(texts);
        if (c.nNo < 0) {
            // The stream argument is evaluated only when the check fails, that is, when got holds
            // a value. The unexpected message then shows in the output.
            EXPECT_FALSE(got.has_value()) << got->message.toStdString();
            continue;
        }
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->nNo, c.nNo);
        EXPECT_EQ(got->entry, c.entry);
        EXPECT_EQ(got->message.toStdString(), c.message);
    }
}

}  // namespace
}  // namespace kvu
