/*
 * Runs the Linux kvu-sim as a child process under Wine and drives it as a test device over a
 * loopback TCP connection. start() listens on a free port and passes that port to the child on its
 * command line. It accepts the child's connection and waits for the child's "kvu-sim: serving"
 * notice. After that, each request() sends one line and reads answer lines, skipping "kvu-sim: "
 * notices, until it gets an answer starting with "ok" or an error. mutex_ guards control_ and
 * pending_, so readLine() runs only under a lock its caller holds. stop(), which the destructor
 * also calls, sends "quit" and drains the connection until the child closes it.
 */
#include "tests/support/sim_process_device.h"

// winsock2.h before windows.h, which would bring the old winsock.h.
#include <winsock2.h>

#include <windows.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <type_traits>

#include "sim/sim_arguments.h"
#include "sim/sim_options.h"

namespace kvu::test {
namespace {

// The header stores control_ as std::uintptr_t starting at all bits set, so this check keeps its
// comparisons with INVALID_SOCKET valid.
static_assert(std::is_same_v<SOCKET, std::uintptr_t> && INVALID_SOCKET == ~std::uintptr_t{0});

using namespace std::chrono_literals;
// Generous: a late answer means a broken kvu-sim, not a slow machine.
constexpr auto kAnswerTime = 20s;

// An unset variable and an empty one both come back as "", and callers treat both as missing.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// A Linux path as Wine's drive Z: shows it.
std::wstring windowsPath(const std::string& linuxPath) {
    // Maps "/opt/kvu/sim" to "Z:\opt\kvu\sim", widening each byte unchanged.
    std::wstring path = L"Z:";
    for (const char c : linuxPath) {
        path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return path;
}

std::wstring widen(const std::string& text) {
    // The empty case returns early, since the size query below would yield no length for zero
    // input.
    if (text.empty()) {
        return {};
    }
    // The first call only measures the UTF-16 length, and the second call fills a string of
    // exactly that length.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

// One argument as the command line's parser (Wine's, for a Linux child) splits it back.
std::wstring quoted(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

bool winsockReady() {
    // The static runs WSAStartup once per process, thread-safely, and a failure stays cached for
    // every later call.
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

std::string socketError(const char* what) {
    // Must be called right after the failing Winsock call, before any other call replaces the last
    // error.
    return std::string(what) + " failed: " + std::to_string(WSAGetLastError());
}

bool isComName(const std::string& name) {
    // True for "COM" followed by one or more digits only: "COM20" passes, while "COM", "COM2a" and
    // "com20" fail.
    return name.size() > 3 && name.rfind("COM", 0) == 0 &&
           name.find_first_not_of("0123456789", 3) == std::string::npos;
}

}  // namespace

std::string freeComPort() {
    // Above the ports a prefix maps by itself (COM1 and up, to /dev/ttyS*) and the COM9/COM8 of
    // the Wine checks; a name whose link is still there (a device not stopped) is passed over.
    static std::atomic<int> next{20};
    const std::string dosdevices = environment("KVU_WINE_DOSDEVICES");
    // The atomic post-increment gives concurrent callers distinct numbers, and a number is never
    // handed out twice in one process.
    for (int n = next++; n < 256; n = next++) {
        const std::wstring link = windowsPath(dosdevices + "/com" + std::to_string(n));
        // Without KVU_WINE_DOSDEVICES the first number is taken unchecked. Otherwise, a missing
        // link in the prefix means the name is free.
        if (dosdevices.empty() || GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
            return "COM" + std::to_string(n);
        }
    }
    // Reached once 20 through 255 are used up, so later callers all get the same name.
    return "COM255";
}

SimProcessDevice::SimProcessDevice() : SimProcessDevice(sim::DeviceConfig{}) {}

SimProcessDevice::SimProcessDevice(sim::DeviceConfig config) : config_(std::move(config)) {}

// A device still running is told to quit, and the destructor waits for the child to remove its
// link.
SimProcessDevice::~SimProcessDevice() {
    stop();
}

bool SimProcessDevice::start(std::string& error) {
    std::lock_guard lock(mutex_);
    // control_ is valid only between a successful start() and stop(), so it doubles as the running
    // flag.
    if (control_ != INVALID_SOCKET) {
        error = "the device is already running";
        return false;
    }
    if (!config_.stateFile.empty() || !config_.usb.root.empty() || config_.onCommand ||
        config_.onLineChange) {
        error = "a kvu-sim child offers no state file, USB listing or callbacks";
        return false;
    }
    // When linkPath is set, it must itself be a COM name; the check below rejects anything else.
    comName_ = config_.linkPath.empty() ? freeComPort() : config_.linkPath;
    if (!isComName(comName_)) {
        error = "the line of a kvu-sim child is a COM name, not " + comName_;
        return false;
    }
    const std::string program = environment("KVU_SIM_PROGRAM");
    const std::string dosdevices = environment("KVU_WINE_DOSDEVICES");
    if (program.empty() || dosdevices.empty()) {
        error =
            "KVU_SIM_PROGRAM and KVU_WINE_DOSDEVICES must name kvu-sim and the Wine "
            "prefix's dosdevices folder (Linux paths)";
        return false;
    }
    if (!winsockReady()) {
        error = socketError("WSAStartup");
        return false;
    }

    // kvu-sim connects to us: a Windows pipe does not reach a Linux child under Wine.
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        error = socketError("socket");
        return false;
    }
    // Port 0 from the zeroed address lets the system choose the port, which getsockname then reads
    // back into address. Any of the three failures is reported as "listen".
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        error = socketError("listen");
        closesocket(listener);
        return false;
    }

    // The prefix link uses the lower-case name: "COM20" becomes the Linux path <dosdevices>/com20,
    // the same form that freeComPort() probes.
    std::string device = comName_;
    for (char& c : device) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::vector<std::string> args = {"--link", dosdevices + "/" + device, "--control-connect",
                                     std::to_string(ntohs(address.sin_port))};
    for (const std::string& a : sim::stateArguments(config_.initial)) {
        args.push_back(a);
    }
    for (const std::string& a : sim::faultArguments(config_.faults)) {
        args.push_back(a);
    }
    // The program path is mapped to Z: for Wine to find, but the arguments stay Linux paths
    // because kvu-sim reads them itself.
    std::wstring commandLine = quoted(windowsPath(program));
    for (const std::string& a : args) {
        commandLine += L" " + quoted(widen(a));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to its command line, hence the non-const data().
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        error = "cannot start " + program + ": error " + std::to_string(GetLastError());
        closesocket(listener);
        return false;
    }
    // Wine hands back no handle of a Linux child that could be waited on; the connection is
    // how we know it runs.
    if (process.hProcess) {
        CloseHandle(process.hProcess);
    }
    if (process.hThread) {
        CloseHandle(process.hThread);
    }
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    timeval wait{static_cast<long>(kAnswerTime.count()), 0};
    // Readable within kAnswerTime means a connection is waiting to be accepted; a timeout or error
    // ends start().
    if (select(0, &ready, nullptr, nullptr, &wait) != 1) {
        error = "kvu-sim did not connect (see its messages above)";
        closesocket(listener);
        return false;
    }
    control_ = accept(listener, nullptr, nullptr);
    closesocket(listener);
    if (control_ == INVALID_SOCKET) {
        error = socketError("accept");
        return false;
    }
    // Cleared so that bytes left over from an earlier run are not taken as this run's notices.
    pending_.clear();
    std::string line;
    std::string said;
    // Lines before the "serving" notice are kept for the error message; readLine() returning false
    // means a timeout or a closed connection.
    while (readLine(line, kAnswerTime)) {
        if (line.rfind("kvu-sim: serving ", 0) == 0) {
            return true;
        }
        said += line + "\n";
    }
    error = "kvu-sim did not start: " + said;
    closesocket(control_);
    control_ = INVALID_SOCKET;
    return false;
}

void SimProcessDevice::stop() {
    std::lock_guard lock(mutex_);
    if (control_ == INVALID_SOCKET) {
        return;
    }
    const std::string quit = "quit\n";
    // The send result is not checked: the drain below ends on timeout or close either way.
    send(control_, quit.data(), static_cast<int>(quit.size()), 0);
    // kvu-sim closes the connection as it ends, after taking its link away.
    std::string line;
    // Lines are discarded until recv reports the close, or until kAnswerTime passes.
    while (readLine(line, kAnswerTime)) {
    }
    closesocket(control_);
    control_ = INVALID_SOCKET;
}

bool SimProcessDevice::readLine(std::string& line, std::chrono::milliseconds timeout) const {
    // One deadline covers every select and recv of this call, so several partial reads together
    // still wait at most timeout.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // A line already buffered returns without touching the socket, and the '\n' is dropped
        // from it.
        if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
            line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(control_, &ready);
        // With 1500 ms left, this becomes {1 s, 500000 µs}.
        timeval wait{static_cast<long>(left.count() / 1000),
                     static_cast<long>(left.count() % 1000 * 1000)};
        if (select(0, &ready, nullptr, nullptr, &wait) != 1) {
            return false;
        }
        char buf[4096];
        const int n = recv(control_, buf, sizeof buf, 0);
        // Zero means the peer closed the connection, and a negative value is a socket error.
        if (n <= 0) {
            return false;
        }
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

bool SimProcessDevice::request(const std::string& line, std::vector<std::string>& words,
                               std::string& error) const {
    std::lock_guard lock(mutex_);
    words.clear();
    if (control_ == INVALID_SOCKET) {
        error = "the device is not running";
        return false;
    }
    const std::string bytes = line + "\n";
    // A partial send counts as failure just like an error does.
    if (send(control_, bytes.data(), static_cast<int>(bytes.size()), 0) !=
        static_cast<int>(bytes.size())) {
        error = socketError("send");
        return false;
    }
    std::string answer;
    do {
        if (!readLine(answer, kAnswerTime)) {
            error = "kvu-sim did not answer " + line;
            return false;
        }
    } while (answer.rfind("kvu-sim: ", 0) == 0);
    if (answer.rfind("ok", 0) != 0) {
        error = answer;
        return false;
    }
    // Only the text after the "ok" is split into words; for example, "ok 3" yields the text " 3".
    if (!sim::splitControlWords(std::string_view(answer).substr(2), words)) {
        error = "bad answer " + answer;
        return false;
    }
    return true;
}

void SimProcessDevice::ask(const std::string& line, std::vector<std::string>& words) const {
    std::string error;
    // words is cleared inside request(), so on failure the caller sees no words.
    if (!request(line, words, error)) {
        // A getter has no error to return: the test that asked fails here, with the reason.
        ADD_FAILURE() << "kvu-sim " << comName_ << ", " << line << ": " << error;
    }
}

std::string SimProcessDevice::slavePath() const {
    std::vector<std::string> words;
    std::string error;
    // The reply only has to be one non-empty word; comName_ is returned either way. Failures yield
    // "" without failing the test.
    if (!request("path", words, error) || words.size() != 1 || words[0].empty()) {
        return {};
    }
    return comName_;
}

bool SimProcessDevice::plugged() const {
    return !slavePath().empty();
}

void SimProcessDevice::hangUp() {
    std::vector<std::string> words;
    ask("unplug", words);
}

bool SimProcessDevice::replug(std::string& error) {
    std::vector<std::string> words;
    return request("replug", words, error);
}

bool SimProcessDevice::replug() {
    std::string ignored;
    return replug(ignored);
}

bool SimProcessDevice::setFaults(const sim::Faults& faults, std::string& error) {
    std::vector<std::string> words;
    return request("set-faults" + sim::joinControlWords(sim::faultArguments(faults)), words, error);
}

void SimProcessDevice::setState(const sim::DeviceState& state) {
    std::vector<std::string> words;
    ask("set-state" + sim::joinControlWords(sim::stateArguments(state)), words);
}

sim::Faults SimProcessDevice::faults() const {
    std::vector<std::string> words;
    ask("faults", words);
    sim::SimOptions options;
    // The reply uses kvu-sim's command-line option form, so the option parser decodes it. A parse
    // failure records a non-fatal test failure and returns what was parsed.
    EXPECT_TRUE(sim::parseSimOptions(words, options).ok);
    return options.config.faults;
}

sim::DeviceState SimProcessDevice::stateFrom(const std::string& line) const {
    std::vector<std::string> words;
    ask(line, words);
    sim::SimOptions options;
    EXPECT_TRUE(sim::parseSimOptions(words, options).ok);
    return options.config.initial;
}

sim::DeviceState SimProcessDevice::state() const {
    return stateFrom("state");
}

sim::DeviceState SimProcessDevice::committedState() const {
    return stateFrom("committed");
}

std::vector<std::string> SimProcessDevice::received() const {
    std::vector<std::string> words;
    ask("received", words);
    return words;
}

void SimProcessDevice::clearReceived() {
    std::vector<std::string> words;
    ask("clear-received", words);
}

bool SimProcessDevice::waitForCommands(std::size_t count, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Each poll is a full round trip to kvu-sim, made every 5 ms. A count of 0 returns at once,
    // and at least one poll runs before the deadline is checked.
    while (received().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::size_t SimProcessDevice::commandCount() const {
    std::vector<std::string> words;
    ask("count", words);
    // A failed ask also leaves words empty, so a failure reads as 0.
    if (words.size() != 1) {
        return 0;
    }
    return static_cast<std::size_t>(std::stoul(words[0]));
}

}  // namespace kvu::test
