/*
 * Keeps an audit trail with one compact JSON object per line, one line per device and operation.
 * open() chooses append mode for regular files. append() builds the line outside the lock, then
 * writes and flushes it under the mutex, so lines from concurrent callers do not interleave. Only
 * the first write failure is kept, for failure() to report.
 */
#include "kvuctl/audit_report.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "kvuctl/printable_text.h"
#include "kvuctl/result_output.h"

namespace kvu::ctl {

bool AuditReport::open(const QString& path, QString& error) {
    file_.setFileName(path);
    // A device or a pipe has no end to seek to: it is written as it comes.
    const QFileInfo info(path);
    // A path that does not exist yet counts as a regular file, so it is created and appended to.
    // Only an existing non-file, such as a device or a pipe, is opened without Append.
    const bool regular = !info.exists() || info.isFile();
    if (!file_.open(regular ? QIODevice::WriteOnly | QIODevice::Append : QIODevice::WriteOnly)) {
        error = QStringLiteral("%1: cannot be opened for appending (%2)")
                    .arg(path, file_.errorString());
        return false;
    }
    return true;
}

QJsonObject AuditReport::recordJson(const QString& operation, const QString& file,
                                    const DeviceRecord& record) {
    QJsonArray fields;
    for (const FieldDifference& difference : record.differences) {
        fields.append(difference.field.name);
    }
    // file falls back to the operation's file when the record carries none of its own.
    // differingFields lists only the names of the fields that differed, not their values.
    return QJsonObject{
        {"schemaVersion", kJsonSchemaVersion},
        {"time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"serial", record.identity.serial},
        {"mcuId", record.identity.mcuId},
        {"port", record.target.port},
        {"location", record.target.location},
        {"operation", operation},
        {"file", record.file.isEmpty() ? file : record.file},
        {"outcome", verdictName(record.verdict)},
        {"step", record.step},
        {"failedCommand", record.failedCommand},
        {"error", record.error},
        {"cause", record.cause},
        {"commitSent", record.commitSent},
        {"differingFields", fields},
    };
}

bool AuditReport::append(const QString& operation, const QString& file,
                         const DeviceRecord& record) {
    QByteArray line = terminalSafeJson(
        QJsonDocument(recordJson(operation, file, record)).toJson(QJsonDocument::Compact));
    line.append('\n');
    std::lock_guard lock(mutex_);
    if (!file_.isOpen()) {
        return false;
    }
    // Both a short write and a failed flush count as failure. Flushing each line hands every
    // record to the system before the next one is built.
    const bool written = file_.write(line) == line.size() && file_.flush();
    // Only the first failure is stored, so failure() names what went wrong first, not the latest
    // of a run of errors.
    if (!written && failure_.isEmpty()) {
        failure_ = QStringLiteral("%1: the report could not be written (%2)")
                       .arg(file_.fileName(), file_.errorString());
    }
    return written;
}

QString AuditReport::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

}  // namespace kvu::ctl
