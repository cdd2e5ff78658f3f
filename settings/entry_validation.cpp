/*
 * Checks the settings window's texts against what the device accepts and turns the first failure
 * into a rejection that names the group, the entry and a two-line message. firstRejectedEntry
 * walks the WWAN groups and then the Wi-Fi texts in a fixed order. It hands each text to
 * shortTextProblem or passphraseProblem, which return one of the message constants or null. Both
 * rest on the character tests isAsciiWithoutSpace and isHexDigits. An empty text is never rejected
 * here.
 */
#include "settings/entry_validation.h"

namespace kvu {

namespace {

const char* const kAsciiMessage = "Please enter only ASCII characters other than spaces.";
const char* const kLength32Message = "Please enter 32 characters or less.";
const char* const kLength8To63Message = "Please enter characters length of 8 to 63.";
const char* const kHexMessage = "Please enter only hexadecimal characters.";
const char* const kHex64Message = "Please enter 64 digits.";

constexpr qsizetype kMaxText = 32;
constexpr qsizetype kMinAsciiPassphrase = 8;
constexpr qsizetype kMaxAsciiPassphrase = 63;
constexpr qsizetype kHexPassphrase = 64;

// The message for a 32-unit text, characters tested first; nothing when it passes.
const char* shortTextProblem(const QString& text) {
    // An empty entry passes, so a field left blank is never reported.
    if (text.isEmpty()) {
        return nullptr;
    }
    if (!isAsciiWithoutSpace(text)) {
        return kAsciiMessage;
    }
    // size() counts UTF-16 units, but by this point every unit is printable ASCII, so it equals
    // the number of characters.
    if (text.size() > kMaxText) {
        return kLength32Message;
    }
    return nullptr;
}

// Length first, then characters; the key format decides which rules.
const char* passphraseProblem(const QString& text, bool asciiFormat) {
    if (text.isEmpty()) {
        return nullptr;
    }
    if (asciiFormat) {
        // Example: "abc" has 3 units, below 8, so the length message is returned even though every
        // character is allowed.
        if (text.size() < kMinAsciiPassphrase || text.size() > kMaxAsciiPassphrase) {
            return kLength8To63Message;
        }
        return isAsciiWithoutSpace(text) ? nullptr : kAsciiMessage;
    }
    // Example: 63 valid hex digits fail here with the 64-digit message, while 64 units holding one
    // 'g' pass this test and fail the hex test below.
    if (text.size() != kHexPassphrase) {
        return kHex64Message;
    }
    return isHexDigits(text) ? nullptr : kHexMessage;
}

QString wwanMessage(int nNo, const char* entryName, const char* problem) {
    // nNo is 0-based, so group 0 is shown as "WWAN 1". A 40-character APN there gives "WWAN 1 -
    // APN" on the first line and the 32-character message on the second.
    return QStringLiteral("WWAN %1 - %2\n%3")
        .arg(nNo + 1)
        .arg(QLatin1StringView(entryName), QLatin1StringView(problem));
}

}  // namespace

bool isAsciiWithoutSpace(const QString& text) {
    // Compares UTF-16 units, so any non-ASCII character fails, surrogate halves included, since
    // they lie above 0x7F. An empty text yields true.
    for (const QChar unit : text) {
        // Control characters (a pasted tab or line break, DEL) would reach the device's command
        // line as they stand.
        if (unit.unicode() >= 0x7F || unit.unicode() <= 0x20) {
            return false;
        }
    }
    return true;
}

// An empty text yields true; the callers have already let empty texts through.
bool isHexDigits(const QString& text) {
    for (const QChar unit : text) {
        const char16_t c = unit.unicode();
        const bool hex =
            (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
        if (!hex) {
            return false;
        }
    }
    return true;
}

std::optional<EntryRejection> firstRejectedEntry(const EnteredTexts& texts) {
    struct WwanEntry {
        EntryKind kind;
        const char* name;
        const QString EnteredTexts::Wwan::*text;
    };
    // Pointers to members let one loop check apn, user name and password of each group. The order
    // of the rows is the order of checking.
    const WwanEntry wwanEntries[] = {
        {EntryKind::Apn, "APN", &EnteredTexts::Wwan::apn},
        {EntryKind::UserName, "User Name", &EnteredTexts::Wwan::userName},
        {EntryKind::Password, "Password", &EnteredTexts::Wwan::password},
    };
    // Returns at the first failure, so only one rejection is reported even when several entries
    // are wrong.
    for (int nNo = 0; nNo < kWwanCount; ++nNo) {
        const EnteredTexts::Wwan& group = texts.wwan[static_cast<std::size_t>(nNo)];
        for (const WwanEntry& entry : wwanEntries) {
            if (const char* problem = shortTextProblem(group.*entry.text)) {
                return EntryRejection{nNo, entry.kind, wwanMessage(nNo, entry.name, problem)};
            }
        }
    }
    if (const char* problem = shortTextProblem(texts.ssid)) {
        return EntryRejection{kWifiGroup, EntryKind::Ssid,
                              QStringLiteral("Wi-Fi - SSID\n") + QLatin1StringView(problem)};
    }
    // Only item 0 is ASCII: HEX and no selection both take the HEX rules.
    const bool asciiFormat = texts.keyFormat == 0;
    // keyFormat 1 and -1 both get the 64-digit HEX rules, and the title names the format whose
    // rules were applied.
    if (const char* problem = passphraseProblem(texts.passphrase, asciiFormat)) {
        const QString name = asciiFormat ? QStringLiteral("Wi-Fi - Passphrase (ASCII)\n")
                                         : QStringLiteral("Wi-Fi - Passphrase (HEX)\n");
        return EntryRejection{kWifiGroup, EntryKind::Passphrase, name + QLatin1StringView(problem)};
    }
    return std::nullopt;
}

}  // namespace kvu
