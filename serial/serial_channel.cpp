/*
 * Runs a serial link with one background receive thread and a command-and-reply exchange on top of
 * it. The owner opens the port, starts the thread and calls exchange. exchange resets the receive
 * buffer, sends the command and waits on replyArrived_ until the receive thread's parse hook
 * accepts the buffered text as a complete reply, the link drops or the timeout passes. mutex_
 * guards the buffer, hooks, flags and error details, and the owner's calls on the port are made
 * under ioMutex_. A thread-local marker lets calls that would join the receive thread refuse or
 * defer when made from it. When the thread ends without being asked to, the link-lost hook runs.
 */
#include "serial/serial_channel.h"

#include "logging/log_context.h"
#include "logging/log_format.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>

namespace kvu {

namespace {

constexpr const char* kInitSerial = "CKVUUtilityDlg::InitSerial";
constexpr const char* kUninitSerial = "CKVUUtilityDlg::UninitSerial";
constexpr const char* kSendData = "CKVUUtilityDlg::SendData";
constexpr const char* kStartRecvThread = "CKVUUtilityDlg::StartRecvThread";
constexpr const char* kStopRecvThread = "CKVUUtilityDlg::StopRecvThread";
constexpr const char* kRecvThread = "CKVUUtilityDlg::RecvThread";
constexpr const char* kRecvThreadTerminate = "CKVUUtilityDlg::RecvThreadTerminate";
constexpr const char* kExchange = "CKVUUtilityDlg::Exchange";

// The channel whose receive thread is the current thread, if any: joining from there would
// deadlock, so the owner-side calls refuse to run on it.
thread_local const SerialChannel* tReceiveOwner = nullptr;

QString applyMask(const SerialChannel::MaskHook& mask, const QString& text) {
    return mask ? mask(text) : text;
}

}  // namespace

SerialChannel::SerialChannel() = default;

SerialChannel::~SerialChannel() {
    // On the receive thread a stop would join that same thread, so the destructor leaves it alone
    // there.
    if (tReceiveOwner != this)
        stopRecvThread();
}

void SerialChannel::setParseHook(ParseHook hook) {
    std::lock_guard lock(mutex_);
    parse_ = std::move(hook);
}

void SerialChannel::setMaskForLog(MaskHook hook) {
    std::lock_guard lock(mutex_);
    mask_ = std::move(hook);
}

void SerialChannel::setLinkLostHook(LinkLostHook hook) {
    std::lock_guard lock(mutex_);
    linkLost_ = std::move(hook);
}

void SerialChannel::setWaitPump(WaitPump pump) {
    std::lock_guard lock(mutex_);
    pump_ = std::move(pump);
}

void SerialChannel::setWriteStallLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(ioMutex_);
    writeStallLimit_ = limit;
}

bool SerialChannel::initSerial(const QString& port) {
    spdlog::debug("{}", kInitSerial);
    // stopThread joins the receive thread, which cannot be done from that thread.
    if (tReceiveOwner == this) {
        spdlog::error("{} called on the receive thread", kInitSerial);
        return false;
    }
    // A new connection starts from nothing: no old thread, no old port.
    stopThread();
    closePort();

    {
        std::lock_guard lock(mutex_);
        comPort_ = port;
        // Error details are cleared so that lastError and the flags describe only this attempt.
        lastError_.clear();
        permissionDenied_ = false;
        busy_ = false;
    }
    OpenResult opened;
    {
        std::lock_guard lock(ioMutex_);
        opened = port_.open(port.toStdString());
    }
    switch (opened.step) {
        case OpenStep::Done:
            return true;
        // Only a failed open records the system message and the permission and busy flags. A
        // failure at the later steps is only logged and leaves lastError empty.
        case OpenStep::Open: {
            const QString message = QString::fromStdString(opened.systemMessage);
            {
                std::lock_guard lock(mutex_);
                lastError_ = message;
                permissionDenied_ = opened.permissionDenied;
                busy_ = opened.busy;
            }
            spdlog::error("{} {} CreateFile Failure.", kInitSerial, port);
            spdlog::debug("{} {} {}", kInitSerial, port, message);
            return false;
        }
        case OpenStep::GetState:
            spdlog::error("{} GetCommState Error.", kInitSerial);
            return false;
        case OpenStep::SetState:
            spdlog::error("{} SetComState Error.", kInitSerial);
            return false;
        case OpenStep::GetTimeouts:
            spdlog::error("{} GetCommTimeouts Error.", kInitSerial);
            return false;
        case OpenStep::SetTimeouts:
            spdlog::error("{} SetCommTimeouts Error.", kInitSerial);
            return false;
    }
    return false;
}

void SerialChannel::uninitSerial() {
    // Closing under a running reader would leave it polling a dead descriptor.
    if (tReceiveOwner != this && recvThread_.joinable())
        stopThread();
    spdlog::debug("{}", kUninitSerial);
    closePort();
}

void SerialChannel::closePort() {
    std::lock_guard lock(ioMutex_);
    port_.close();
}

void SerialChannel::joinThread() {
    if (recvThread_.joinable())
        recvThread_.join();
}

void SerialChannel::stopThread() {
    // The flag is set before the read is cancelled, so the woken loop sees it at its next check
    // instead of blocking in another read.
    stopRequested_ = true;
    {
        std::lock_guard lock(ioMutex_);
        port_.cancelRead();
    }
    joinThread();
}

bool SerialChannel::startRecvThread() {
    spdlog::debug("{}", kStartRecvThread);
    if (tReceiveOwner == this) {
        spdlog::error("{} called on the receive thread", kStartRecvThread);
        return false;
    }
    // A second start while the thread runs is a no-op that reports success.
    if (running_)
        return true;
    joinThread();  // a thread that ended on its own is still to be reaped
    stopRequested_ = false;
    {
        std::lock_guard lock(mutex_);
        // receiving_ is set before the thread exists, so an exchange started right afterwards does
        // not report the link as lost.
        receiving_ = true;
    }
    running_ = true;
    try {
        // The receive thread's lines are for the same device as its starter's.
        recvThread_ = std::thread([this, label = sharedLogContext()] {
            shareLogContext(label);
            recvLoop();
        });
    } catch (const std::system_error&) {
        // If the thread cannot be created, both flags are reset so that a later start can try
        // again.
        running_ = false;
        {
            std::lock_guard lock(mutex_);
            receiving_ = false;
        }
        spdlog::error("{} AfxBeginThread Error.", kStartRecvThread);
        return false;
    }
    return true;
}

void SerialChannel::stopRecvThread() {
    spdlog::debug("{}", kStopRecvThread);
    if (tReceiveOwner == this) {
        // The stop is deferred here and the port is closed by recvThreadTerminate when the loop
        // ends.
        stopRequested_ = true;  // the loop sees the flag when the current call returns
        return;
    }
    stopThread();
    // stopThread has already joined the thread, so uninitSerial goes straight to closing the port.
    if (isOpen())
        uninitSerial();
}

void SerialChannel::recvLoop() {
    tReceiveOwner = this;
    char chunk[kReadChunk];
    for (;;) {
        if (stopRequested_)
            break;
        // Any status other than Broken or Data just loops round and reads again.
        const ReadResult got = port_.read(chunk, sizeof chunk);
        if (got.status == ReadStatus::Broken)
            break;
        if (got.status == ReadStatus::Data) {
            if (stopRequested_)
                break;  // what was read during shutdown is not wanted
            appendChunk(chunk, got.count);
        }
    }
    // The marker is cleared only after cleanup, so calls made from the link-lost hook are still
    // treated as coming from the receive thread.
    recvThreadTerminate();
    tReceiveOwner = nullptr;
}

void SerialChannel::appendChunk(const char* data, std::size_t size) {
    // One byte, one character (Latin-1); NUL bytes are line noise and dropped.
    QString text;
    // For example, the bytes O, K, 0, CR become "OK\r".
    text.reserve(static_cast<qsizetype>(size));
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte != 0)
            text.append(QChar(byte));
    }
    if (text.isEmpty())
        return;

    std::lock_guard lock(mutex_);
    // If the buffer is 3 characters short of kReceiveCap and 10 arrive, only the first 3 are kept.
    // The overflow is logged once per exchange, since exchange resets overflowLogged_.
    const qsizetype room = kReceiveCap - recvData_.size();
    if (text.size() > room) {
        // A babbling line must not grow the buffer or the parse cost without end: keep the
        // start of the reply, drop the rest until the next exchange empties the buffer.
        if (!overflowLogged_) {
            spdlog::error("{} receive buffer full, text dropped", kRecvThread);
            overflowLogged_ = true;
        }
        if (room <= 0)
            return;
        text.truncate(room);
    }
    recvData_ += text;
    // The check avoids running the mask hook over the whole buffer when debug lines are not
    // written.
    if (spdlog::should_log(spdlog::level::debug))
        spdlog::debug("{} [{}]", kRecvThread, applyMask(mask_, recvData_));

    // Once complete, a reply stays as it was: late text is kept but not interpreted again.
    if (replyComplete_ || !parse_)
        return;
    // The hook sees the current command and the whole buffer so far, under mutex_. On success the
    // sequence number, a copy of the reply and its length are recorded for exchange to match and
    // trim.
    if (parse_(currentCmd_, recvData_)) {
        replyComplete_ = true;
        completedSeq_ = exchangeSeq_;
        completedReply_ = recvData_;
        completedLength_ = recvData_.size();
        replyArrived_.notify_all();
    }
}

void SerialChannel::recvThreadTerminate() {
    spdlog::debug("{}", kRecvThreadTerminate);
    spdlog::debug("{}", kUninitSerial);
    // The port is closed first, so nothing is written to it once the reader is gone.
    closePort();
    LinkLostHook lost;
    {
        std::lock_guard lock(mutex_);
        receiving_ = false;
        // Clearing receiving_ wakes exchange and waitForLineEnd, which would otherwise wait out
        // their timeouts.
        replyArrived_.notify_all();
        lost = linkLost_;
    }
    const bool stopped = stopRequested_;
    running_ = false;
    // The hook, copied under the lock, runs outside it so it can call back into the channel. It
    // does not run for a stop that was asked for.
    if (!stopped && lost)
        lost();
}

bool SerialChannel::sendData(const QString& cmd) {
    MaskHook mask;
    {
        std::lock_guard lock(mutex_);
        // The mask is copied so that it is used outside the lock.
        mask = mask_;
    }
    const bool ascii =
        std::all_of(cmd.begin(), cmd.end(), [](QChar c) { return c.unicode() <= 0x7F; });
    // Any character above 0x7F is refused, so toLatin1 below maps each character to exactly one
    // byte.
    if (!ascii) {
        spdlog::error("{} non-ASCII command refused [{}]", kSendData, applyMask(mask, cmd));
        return false;
    }

    const QByteArray bytes = cmd.toLatin1();
    const auto size = static_cast<std::size_t>(bytes.size());
    bool written = false;
    bool stalled = false;
    // An empty command writes nothing and returns false.
    if (size > 0) {
        std::lock_guard lock(ioMutex_);
        using Clock = std::chrono::steady_clock;
        auto giveUpAt = Clock::now() + writeStallLimit_;
        std::size_t sent = 0;
        for (;;) {
            // A negative count is a write error. Any progress restarts the stall limit, so only a
            // line that takes nothing for the whole limit is given up on.
            const long n = port_.write(bytes.constData() + sent, size - sent);
            if (n < 0)
                break;
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                if (sent == size) {
                    written = true;
                    break;
                }
                giveUpAt = Clock::now() + writeStallLimit_;
                continue;
            }
            // The line takes nothing now (flow control, full queue): wait, but not for ever.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - Clock::now());
            if (left.count() <= 0) {
                stalled = true;
                break;
            }
            // With a 500 ms limit and a line that takes nothing, this waits about five times for
            // up to 100 ms each before giving up as stalled.
            port_.waitWritable(static_cast<int>(std::min<long long>(left.count(), 100)));
        }
    }
    if (stalled)
        spdlog::error("{} write time-out [{}]", kSendData, applyMask(mask, cmd));
    spdlog::debug("{} [{}]", kSendData, applyMask(mask, cmd));
    return written;
}

ExchangeResult SerialChannel::exchange(const QString& cmd, std::chrono::milliseconds timeout,
                                       bool keepLateText) {
    std::uint64_t seq = 0;
    // When keepLateText is true the input is not flushed, so text already queued on the port is
    // kept.
    if (!keepLateText) {
        // Whatever arrived before the command went out cannot be part of its reply.
        std::lock_guard lock(ioMutex_);
        port_.flushInput();
    }
    {
        std::lock_guard lock(mutex_);
        // Only the previous completed reply is removed from the front. For example, "OK\r\nNEXT"
        // with a completed length of 4 leaves "NEXT". Without a completed reply the buffer is
        // cleared.
        if (keepLateText && replyComplete_)
            recvData_.remove(0, completedLength_);
        else
            recvData_.clear();
        currentCmd_ = cmd;
        seq = ++exchangeSeq_;
        replyComplete_ = false;
        overflowLogged_ = false;
        completedReply_.clear();
    }
    // The command is sent only after the buffer and sequence number are reset, so any reply text
    // that arrives belongs to this exchange.
    if (!sendData(cmd))
        return {ExchangeStatus::SendFailed, {}};

    // The completion is matched by sequence number, so one that came before this wait began
    // still counts, and one meant for an earlier exchange never does.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        // Completion is checked before a lost link, so a reply that finished just before the link
        // dropped still counts.
        if (completedSeq_ == seq)
            return {ExchangeStatus::Completed, completedReply_};
        if (!receiving_) {
            spdlog::error("{} link lost [{}]", kExchange, applyMask(mask_, cmd));
            // Partial text is returned with LinkLost and TimedOut so the caller can see what did
            // arrive.
            return {ExchangeStatus::LinkLost, recvData_};
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            spdlog::error("{} wait time-out [{}]", kExchange, applyMask(mask_, cmd));
            return {ExchangeStatus::TimedOut, recvData_};
        }
        if (!pump_) {
            replyArrived_.wait_until(lock, deadline);
            continue;
        }
        // With a pump the wait is cut into kPumpInterval slices. The pump runs with the lock
        // released so that it can call back into the channel.
        replyArrived_.wait_until(lock, std::min(deadline, now + kPumpInterval));
        const WaitPump pump = pump_;
        lock.unlock();
        pump();
        lock.lock();
    }
}

QString SerialChannel::comPort() const {
    std::lock_guard lock(mutex_);
    return comPort_;
}

QString SerialChannel::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

bool SerialChannel::lastOpenWasPermissionDenied() const {
    std::lock_guard lock(mutex_);
    return permissionDenied_;
}

bool SerialChannel::lastOpenWasBusy() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

bool SerialChannel::isOpen() const {
    std::lock_guard lock(ioMutex_);
    return port_.isOpen();
}

bool SerialChannel::isRunning() const {
    return running_;
}

bool SerialChannel::waitForLineEnd(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Returns true once the receive thread has ended and cleared receiving_, or false if the
    // timeout passes first.
    return replyArrived_.wait_for(lock, timeout, [this] { return !receiving_; });
}

QString SerialChannel::receiveBuffer() const {
    std::lock_guard lock(mutex_);
    return recvData_;
}

QString SerialChannel::currentCommand() const {
    std::lock_guard lock(mutex_);
    return currentCmd_;
}

}  // namespace kvu
