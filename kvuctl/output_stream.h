// Standard output as the results' one way out: every write checked, so that a full disk, a
// closed pipe or a closed descriptor is told rather than lost, and never stops device work.
#pragma once

#include <QByteArray>
#include <QString>

namespace kvu::ctl {

// Call first: a standard descriptor closed at start is held on the null device, so that no file
// or port opened later takes its number; a closed standard output is remembered as such.
void guardStandardStreams();

// What a text on standard output is, for what may pass through to a terminal: control
// characters from a device are escaped in Text and Json (see printable_text.h); Raw is a
// preset's bytes, which must stay the file's.
enum class OutKind { Text, Json, Raw };

// The whole text on standard output, flushed; false with the reason. Safe from any thread.
bool writeOut(const QByteArray& text, QString& error, OutKind kind = OutKind::Text);

// On standard error, control characters escaped, as far as it goes: progress and messages never
// fail the run.
void writeErr(const QByteArray& text);

}  // namespace kvu::ctl
