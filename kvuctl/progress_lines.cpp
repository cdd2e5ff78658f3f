/*
 * Keeps one row per device, holding a label and its latest step text, behind one mutex so that
 * every device thread can report. When not live, each step prints one escaped line. When live,
 * each step redraws all rows in place after moving the cursor up over the rows drawn last time.
 * add returns a row index, which relabel and step then take. Rows are never removed, so an index
 * stays valid.
 */
#include "kvuctl/progress_lines.h"

#include "kvuctl/printable_text.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace kvu::ctl {

ProgressLines::ProgressLines(std::FILE* stream, bool live) : stream_(stream), live_(live) {}

bool ProgressLines::mayRedraw(std::FILE* stream) {
    // A terminal that cannot move the cursor, or a user who wants no escapes, gets lines.
    return isTerminal(stream) && qEnvironmentVariable("TERM") != u"dumb" &&
           qEnvironmentVariable("NO_COLOR").isEmpty();
}

bool ProgressLines::isTerminal(std::FILE* stream) {
#ifdef _WIN32
    return _isatty(_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

int ProgressLines::add(const QString& label) {
    std::lock_guard lock(mutex_);
    rows_.push_back({label, {}});
    return static_cast<int>(rows_.size()) - 1;
}

void ProgressLines::relabel(int row, const QString& label) {
    std::lock_guard lock(mutex_);
    // `row` must be an index returned by add; it is not checked. Nothing is printed here: the new
    // label shows with the row's next step.
    rows_[static_cast<std::size_t>(row)].label = label;
}

void ProgressLines::step(int row, const QString& text) {
    std::lock_guard lock(mutex_);
    Row& r = rows_[static_cast<std::size_t>(row)];
    r.text = text;
    // In appended mode only the row that changed is printed, so a log keeps every step in order.
    if (!live_) {
        std::fprintf(stream_, "kvuctl: %s: %s\n", printable(r.label).toUtf8().constData(),
                     printable(text).toUtf8().constData());
        std::fflush(stream_);
        return;
    }
    redraw();
}

void ProgressLines::redraw() {
    // Back to the first row drawn, then every row again; rows added since come below.
    if (drawn_ > 0) {
        // ESC [ n A moves the cursor up n lines; after three rows were drawn, it goes up 3 to the
        // first of them.
        std::fprintf(stream_, "\x1b[%zuA", drawn_);
    }
    for (const Row& r : rows_) {
        // \r and ESC [2K clear the whole line before it is written, so a shorter step leaves
        // nothing of a longer one behind.
        std::fprintf(stream_, "\r\x1b[2K%s: %s\n", printable(r.label).toUtf8().constData(),
                     printable(r.text).toUtf8().constData());
    }
    drawn_ = rows_.size();
    std::fflush(stream_);
}

}  // namespace kvu::ctl
