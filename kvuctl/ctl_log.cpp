/*
 * Sets up kvuctl's log. The shared setup opens the file, then the default logger's formatter is
 * replaced by one that prefixes each line with the current device label. That formatter also
 * escapes control characters and inner line breaks, so one message stays one line. With verbose, a
 * second sink copies each line to standard error with a shorter pattern. labelDeviceLines sets the
 * label that later lines carry through the %* flag.
 */
#include "kvuctl/ctl_log.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <string>
#include <string_view>

#include "kvuctl/printable_text.h"
#include "logging/log_context.h"
#include "logging/log_format.h"
#include "logging/log_setup.h"

namespace kvu::ctl {

namespace {

// %* in a pattern: "[port serial] " on a device thread's lines, nothing on the others.
class DeviceLabel : public spdlog::custom_flag_formatter {
  public:
    void format(const spdlog::details::log_msg&, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        // The label is read when the line is formatted, so a line carries whatever context is set
        // at that moment. An empty context adds nothing, not even brackets.
        const std::string label = logContext();
        if (!label.empty()) {
            dest.push_back('[');
            dest.append(label.data(), label.data() + label.size());
            dest.append(std::string_view("] "));
        }
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<DeviceLabel>();
    }
};

// One message, one line: the control characters a device sent and the line breaks inside a
// message (a reply of several lines) escaped, so that every line of the log names its device;
// the line's own end stays.
class PrintableLines : public spdlog::formatter {
  public:
    PrintableLines(std::unique_ptr<spdlog::formatter> inner, std::string eol)
        : inner_(std::move(inner)), eol_(std::move(eol)) {}

    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        spdlog::memory_buf_t line;
        inner_->format(msg, line);
        std::string_view text(line.data(), line.size());
        // The inner formatter ends the line with eol_. It is taken off so printableLine escapes
        // only the breaks inside the message, then appended exactly once after the escaped text.
        if (text.ends_with(eol_)) {
            text.remove_suffix(eol_.size());
        }
        const QByteArray escaped =
            printableLine(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
                .toUtf8();
        dest.append(escaped.constData(), escaped.constData() + escaped.size());
        dest.append(eol_.data(), eol_.data() + eol_.size());
    }
    std::unique_ptr<spdlog::formatter> clone() const override {
        // Each clone owns its own clone of the inner formatter, because every sink that gets this
        // formatter formats independently.
        return std::make_unique<PrintableLines>(inner_->clone(), eol_);
    }

  private:
    std::unique_ptr<spdlog::formatter> inner_;
    std::string eol_;
};

std::unique_ptr<spdlog::formatter> labelledFormatter(const std::string& pattern,
                                                     const std::string& eol) {
    // Uses local time and the given line end. The custom %* flag must be registered before
    // set_pattern compiles the pattern, or %* would not be recognised.
    auto formatter =
        std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::local, eol);
    formatter->add_flag<DeviceLabel>('*').set_pattern(pattern);
    return std::make_unique<PrintableLines>(std::move(formatter), eol);
}

}  // namespace

QString defaultLogPath() {
#ifdef _WIN32
    QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/AppData/Local");
    }
    return QDir::toNativeSeparators(base + QStringLiteral("/kvu-utility/kvuctl.log"));
#else
    // A relative XDG_STATE_HOME is invalid and to be ignored.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return base + QStringLiteral("/kvu-utility/kvuctl.log");
#endif
}

void startLog(const CtlOptions& options) {
    const QString path = options.logFile.isEmpty() ? defaultLogPath() : options.logFile;
    // The log's folder is created first, so setupLogging can open a file in a state folder that
    // does not exist yet. If this fails, it shows up as a log that cannot be opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    LogTarget target{path, "kvuctl", fmt::format("kvuctl {} start", KVUCTL_VERSION),
                     options.debugLog};
    const LogSetupResult opened = setupLogging(target);
    auto logger = spdlog::default_logger();
    // Only a file log that actually opened gets the labelled pattern with CRLF line ends.
    // Otherwise the logger keeps the formatter it already has.
    if (opened.fileLog) {
        logger->set_formatter(labelledFormatter("[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] %*%v", "\r\n"));
    }
    if (options.verbose) {
        // The stderr copy is added after set_formatter, which applied only to the sinks present
        // then. So this sink keeps its own shorter pattern with plain \n ends.
        auto copy = std::make_shared<spdlog::sinks::stderr_sink_mt>();
        copy->set_formatter(labelledFormatter("kvuctl: [%l] %*%v", "\n"));
        logger->sinks().push_back(copy);
    }
}

void labelDeviceLines(const QString& port, const QString& serial) {
    // Without a serial, the label is the port alone. For example, "COM3" and "A1" give "COM3 A1",
    // which the %* flag prints as "[COM3 A1] ".
    setLogContext((serial.isEmpty() ? port : port + u' ' + serial).toStdString());
}

}  // namespace kvu::ctl
