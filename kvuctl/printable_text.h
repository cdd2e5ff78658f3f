// Text from a device made harmless for a terminal: a serial number or an APN may hold ESC or
// other control characters, which kvuctl never passes on as they are, terminal or not.
#pragma once

#include <QByteArray>
#include <QString>

namespace kvu::ctl {

// Plain text: a control character (C0 but the line break and tab, DEL, C1) as "\xHH"; a CR
// before a line break stays, as a preset's CR LF lines have it.
QString printable(const QString& text);
QByteArray printableUtf8(const QByteArray& utf8);
// One line of a line-oriented log: as printable(), and line breaks too as "\x0a" and "\x0d",
// so that a reply of several lines stays on the line that names its device.
QString printableLine(const QString& text);

// A JSON text as QJsonDocument writes it, with DEL and C1 characters, which it leaves as they
// are, written "\u00HH" as well: still the same JSON, and nothing a terminal would act on.
QByteArray terminalSafeJson(const QByteArray& json);

}  // namespace kvu::ctl
