#include "kvuctl/printable_text.h"

namespace kvu::ctl {

namespace {

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

QString hexEscape(const QString& prefix, char16_t c, int width) {
    return prefix + QStringLiteral("%1").arg(static_cast<uint>(c), width, 16, QLatin1Char('0'));
}

// Every control character as "\xHH" but a tab, and with `keepLineBreaks` a line break (a CR
// only right before an LF).
QString escapeControls(const QString& text, bool keepLineBreaks) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool lineBreak =
            c == u'\n' || (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n');
        if (isControl(c) && c != u'\t' && !(keepLineBreaks && lineBreak)) {
            out += hexEscape(QStringLiteral("\\x"), c, 2);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

}  // namespace

QString printable(const QString& text) {
    return escapeControls(text, true);
}

QByteArray printableUtf8(const QByteArray& utf8) {
    return printable(QString::fromUtf8(utf8)).toUtf8();
}

QString printableLine(const QString& text) {
    return escapeControls(text, false);
}

QByteArray terminalSafeJson(const QByteArray& json) {
    const QString text = QString::fromUtf8(json);
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Below 0x20 QJsonDocument has escaped already; these occur inside strings only.
        if (c >= 0x7f && c <= 0x9f) {
            out += hexEscape(QStringLiteral("\\u"), c, 4);
        } else {
            out += ch;
        }
    }
    return out.toUtf8();
}

}  // namespace kvu::ctl
