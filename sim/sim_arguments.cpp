/*
 * Turns fault settings and device values back into kvu-sim option words, and encodes and splits
 * the words of control lines. faultArguments and stateArguments supply the "faults", "state" and
 * "committed" answers. encodeEscapes makes each word printable and free of spaces. That lets
 * joinControlWords put one space before each word and lets splitControlWords cut at spaces. Fault
 * options are written only for values that differ from a default-built Faults.
 */
#include "sim/sim_arguments.h"

#include <algorithm>

#include "sim/sim_options.h"

namespace kvu::sim {
namespace {

void addPatterns(std::vector<std::string>& args, const std::vector<CommandPattern>& patterns,
                 const char* plain, const char* regex) {
    // Each pattern becomes an option followed by its text; the option name tells a plain substring
    // from a regex.
    for (const CommandPattern& p : patterns) {
        args.push_back(p.regex ? regex : plain);
        args.push_back(p.text);
    }
}

void addCounts(std::vector<std::string>& args, const std::vector<std::size_t>& counts,
               const char* option) {
    // The option repeats for each count: errorAt {3, 7} gives --error-at 3 --error-at 7.
    for (const std::size_t n : counts) {
        args.push_back(option);
        args.push_back(std::to_string(n));
    }
}

void addNumber(std::vector<std::string>& args, std::size_t value, std::size_t usual,
               const char* option) {
    // A value equal to its default is left out, which keeps the answer short.
    if (value != usual) {
        args.push_back(option);
        args.push_back(std::to_string(value));
    }
}

void addFlag(std::vector<std::string>& args, bool on, const char* option) {
    if (on) {
        args.push_back(option);
    }
}

}  // namespace

std::vector<std::string> faultArguments(const Faults& f) {
    const Faults usual;
    std::vector<std::string> args;
    addCounts(args, f.errorAt, "--error-at");
    addPatterns(args, f.errorOn, "--error-match", "--error-regex");
    addFlag(args, f.silentAll, "--silent");
    addCounts(args, f.silentAt, "--silent-at");
    addPatterns(args, f.silentOn, "--silent-match", "--silent-regex");
    // Durations are written as millisecond counts.
    addNumber(args, static_cast<std::size_t>(f.replyDelay.count()), 0, "--delay");
    addPatterns(args, f.delayOn, "--delay-match", "--delay-regex");
    addNumber(args, static_cast<std::size_t>(f.delayOnBy.count()), 0, "--delay-match-ms");
    addNumber(args, f.chunkSize, 0, "--chunk");
    // The chunk gap defaults to 2 ms, not 0, so it is compared with a default-built Faults.
    addNumber(args, static_cast<std::size_t>(f.chunkGap.count()),
              static_cast<std::size_t>(usual.chunkGap.count()), "--chunk-gap");
    addFlag(args, f.lineAtATime, "--line-at-a-time");
    addFlag(args, f.omitMcuId, "--no-mcuid");
    addFlag(args, f.upperCaseEcho, "--upper-echo");
    if (f.nulAt) {
        args.push_back("--nul-at");
        args.push_back(std::to_string(*f.nulAt));
    }
    if (!f.noiseBefore.empty()) {
        args.push_back("--noise-before");
        // Noise is raw bytes, so it is put in escape form to stay printable text.
        args.push_back(encodeEscapes(f.noiseBefore));
    }
    if (!f.noiseAfter.empty()) {
        args.push_back("--noise-after");
        args.push_back(encodeEscapes(f.noiseAfter));
    }
    addFlag(args, f.babble, "--babble");
    // This is written whenever the text differs from the default, whether babble is on or not.
    if (f.babbleText != usual.babbleText) {
        args.push_back("--babble-text");
        args.push_back(encodeEscapes(f.babbleText));
    }
    addNumber(args, f.baud, 0, "--baud");
    addNumber(args, f.hangUpAfter, 0, "--hang-up-after");
    addNumber(args, static_cast<std::size_t>(f.replugAfter.count()), 0, "--replug-after");
    for (const FieldName& field : f.forgetOnCommit) {
        args.push_back("--forget-on-commit");
        // Address and key share one word: address 'w' and key K give "w K", whose space
        // joinControlWords later escapes as \x20.
        args.push_back(std::string(1, field.address) + " " + field.key);
    }
    return args;
}

std::vector<std::string> stateArguments(const DeviceState& state) {
    // Identity texts are always written, even when they hold their defaults.
    std::vector<std::string> args = {"--fw-version", state.version, "--mcuid",
                                     state.mcuId,    "--serial",    state.serial};
    const DeviceState factory;
    for (const FieldRef& f : readAllOrder()) {
        // Dereferenced without a check, so every pair readAllOrder lists must be one that
        // profileField finds.
        const std::string& value = *profileField(state, f.address, f.key);
        // Only fields that differ from factory values get an --init word, such as "2 K V" for
        // value V of key K at address '2'.
        if (value != *profileField(factory, f.address, f.key)) {
            args.push_back("--init");
            args.push_back(std::string(1, f.address) + " " + std::string(f.key) + " " + value);
        }
    }
    return args;
}

std::string encodeEscapes(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\r':
                text += "\\r";
                break;
            case '\n':
                text += "\\n";
                break;
            case '\t':
                text += "\\t";
                break;
            case '\0':
                text += "\\0";
                break;
            // The backslash is doubled so that a literal backslash cannot be read as the start of
            // an escape.
            case '\\':
                text += "\\\\";
                break;
            default:
                // Space is 0x20 and becomes \x20 here, so an encoded word never holds a space;
                // byte 0xff becomes \xff.
                if (u <= 0x20 || u > 0x7e) {
                    text += "\\x";
                    text += kHex[u >> 4];
                    text += kHex[u & 0xf];
                } else {
                    text += c;
                }
        }
    }
    return text;
}

std::string joinControlWords(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& w : words) {
        // Each word gets a leading space, so an empty word still leaves its space: {"a", ""} gives
        // " a ".
        line += ' ';
        line += encodeEscapes(w);
    }
    return line;
}

bool splitControlWords(std::string_view text, std::vector<std::string>& words) {
    words.clear();
    while (!text.empty()) {
        // Every word must begin with one space; text that does not start with a space is refused.
        if (text.front() != ' ') {
            return false;
        }
        text.remove_prefix(1);
        // Two spaces in a row give an empty word between them.
        const std::size_t end = std::min(text.find(' '), text.size());
        std::string word;
        if (!decodeEscapes(text.substr(0, end), word)) {
            // On false, words still holds the words decoded before the failure, so the caller must
            // not use it.
            return false;
        }
        words.push_back(std::move(word));
        text.remove_prefix(end);
    }
    return true;
}

}  // namespace kvu::sim
