/*
 * Holds the process-wide state behind writeOut: a mutex, so that writes from device threads never
 * interleave, and a flag that guardStandardStreams sets when standard output was closed at start.
 * writeOut escapes its text by kind before it takes the lock, then writes and flushes under the
 * lock and turns any failure into an error text. writeErr takes no lock and checks nothing.
 */
#include "kvuctl/output_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kvuctl/printable_text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kvu::ctl {

namespace {

std::mutex g_outMutex;
bool g_stdoutClosed = false;

}  // namespace

void guardStandardStreams() {
#ifndef _WIN32
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // F_GETFD fails with EBADF only for a descriptor that is not open.
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            if (fd == STDOUT_FILENO) {
                g_stdoutClosed = true;
            }
            // open returns the lowest free number, which is fd itself when fd is the lowest one
            // closed; otherwise dup2 moves the null device onto fd.
            const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (null >= 0 && null != fd) {
                ::dup2(null, fd);
                ::close(null);
            }
        }
    }
#endif
}

bool writeOut(const QByteArray& given, QString& error, OutKind kind) {
    const QByteArray text = kind == OutKind::Text   ? printableUtf8(given)
                            : kind == OutKind::Json ? terminalSafeJson(given)
                                                    : given;
    std::lock_guard lock(g_outMutex);
    if (g_stdoutClosed) {
        error = QStringLiteral("standard output is closed");
        return false;
    }
    // Cleared so that a failure that sets no errno is reported as EIO rather than with a stale
    // value.
    errno = 0;
    const std::size_t size = static_cast<std::size_t>(text.size());
    const bool written = std::fwrite(text.constData(), 1, size, stdout) == size;
    // The flush runs even after a short write, so that the error is also reported for what the
    // stream still buffered.
    if (std::fflush(stdout) != 0 || !written) {
        error = QStringLiteral("standard output: %1")
                    .arg(QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO)));
        // Clearing the stream's error flag lets the next write try again and report its own
        // failure.
        std::clearerr(stdout);
        return false;
    }
    return true;
}

void writeErr(const QByteArray& given) {
    const QByteArray text = printableUtf8(given);
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
    std::fflush(stderr);
    std::clearerr(stderr);
}

}  // namespace kvu::ctl
