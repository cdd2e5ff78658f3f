#include "kvuctl/natural_order.h"

namespace kvu::ctl {

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The digit run starting at `at`, without its leading zeros; `at` moves past it.
QStringView digitRun(const QString& text, qsizetype& at) {
    const qsizetype begin = at;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    qsizetype first = begin;
    while (first + 1 < at && text[first] == u'0') {
        ++first;
    }
    return QStringView(text).mid(first, at - first);
}

}  // namespace

bool naturalLess(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const QStringView x = digitRun(a, i);
            const QStringView y = digitRun(b, j);
            // Without leading zeros, the longer run is the larger number.
            if (x.size() != y.size()) {
                return x.size() < y.size();
            }
            if (const int c = x.compare(y); c != 0) {
                return c < 0;
            }
            continue;
        }
        if (a[i] != b[j]) {
            return a[i] < b[j];
        }
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j)) {
        return a.size() - i < b.size() - j;
    }
    // Equal but for leading zeros: keep a fixed order.
    return a < b;
}

}  // namespace kvu::ctl
