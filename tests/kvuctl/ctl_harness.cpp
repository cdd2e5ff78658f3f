/*
 * Starts and observes the child processes a kvuctl test needs. Bench makes a per-test scratch
 * folder under the temp directory. Sim drives a kvu-sim child through its SimProcess and reads
 * back its transcript and state file. CtlProcess forks and execs kvuctl with its environment
 * pointed at the bench and gathers stdout and stderr through poll, and OpenWatch counts inotify
 * open events on one path. A CtlProcess is started, optionally waited on or signalled, then reaped
 * by finish (runCtl does start and finish in one call). Its JSON output is copied to
 * KVUCTL_JSON_OUTPUTS in finish, and .jsonl reports are copied when the Bench is destroyed.
 */
#include "tests/kvuctl/ctl_harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "sim/state_file.h"

// The parent's own environment, copied by CtlProcess::start as the base of the child's envp.
extern char** environ;

namespace kvu::ctl::test {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The preset file's section and key for a set line's address and keyword.
std::pair<std::string, std::string> iniNameOf(char address, const std::string& key) {
    // Set-line keys to preset keys for the WWAN groups. "pw" maps to PASSWORD here but to
    // PASSPHRASE in the Wi-Fi table, which is why there are two tables. at() throws
    // std::out_of_range for any key not listed.
    static const std::map<std::string, std::string> wwanKeys = {
        {"apn", "APN"},       {"user", "USERNAME"}, {"pw", "PASSWORD"},
        {"auth", "AUTHTYPE"}, {"pdp", "PDPTYPE"},
    };
    static const std::map<std::string, std::string> wifiKeys = {
        {"ssid", "SSID"}, {"sec", "SECURITY"}, {"pw_type", "PWTYPE"}, {"pw", "PASSPHRASE"}};
    // 'w' is the only Wi-Fi address; every other char is taken as a WWAN number, so ('3', "apn")
    // gives {"WWAN3", "APN"}.
    if (address == 'w') {
        return {"Wi-Fi", wifiKeys.at(key)};
    }
    return {std::string("WWAN") + address, wwanKeys.at(key)};
}

// Time left before the deadline in whole milliseconds, clamped to zero once it has passed. Callers
// can then test count() == 0, and poll never receives a negative timeout, which would make it wait
// forever.
std::chrono::milliseconds leftUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : 0ms;
}

}  // namespace

// Sections come out in the order their first field appears in values, not sorted; the map only
// accumulates lines. Lines end in CRLF. For example, {1 apn a}, {w ssid s}, {1 user u} gives
// "[WWAN1]\r\nAPN=a\r\nUSERNAME=u\r\n[Wi-Fi]\r\nSSID=s\r\n".
std::string presetText(const FieldValues& values) {
    std::vector<std::string> order;
    std::map<std::string, std::string> sections;
    for (const FieldValue& v : values) {
        const auto [section, key] = iniNameOf(v.address, v.key);
        // A section's name is recorded only the first time it is seen, so later fields of the same
        // group add lines under one header instead of repeating it.
        if (!sections.contains(section)) {
            order.push_back(section);
        }
        sections[section] += key + "=" + v.value + "\r\n";
    }
    std::string text;
    for (const std::string& section : order) {
        text += "[" + section + "]\r\n" + sections[section];
    }
    return text;
}

// Each field becomes two arguments, so {'1', "apn", "internet"} gives "--init" and "1 apn
// internet". A value with spaces stays inside that one argument.
std::vector<std::string> initArgs(const FieldValues& values) {
    std::vector<std::string> args;
    for (const FieldValue& v : values) {
        args.push_back("--init");
        args.push_back(std::string(1, v.address) + " " + v.key + " " + v.value);
    }
    return args;
}

std::string setLine(char address, const std::string& key, const std::string& value) {
    return "set " + std::string(1, address) + " " + key + " " + value;
}

// Counts non-overlapping matches: after a hit the search resumes past its end, so "aa" in "aaaa"
// counts 2.
std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// Splits on '\n' only, and any '\r' stays on its line. Empty lines in the middle are kept, while a
// trailing newline adds no empty last line: "a\n\nb\n" gives {"a", "", "b"}, and empty text gives
// no lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

// ---- Bench

Bench::Bench(const std::string& name) {
    // The pid in the name keeps concurrent test processes apart. remove_all clears a leftover
    // folder with the same name before it is recreated.
    dir = fs::temp_directory_path() / ("kvuctl-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    dev = dir / "dev";
    sys = dir / "sys";
    fs::create_directories(dev);
    fs::create_directories(sys);
}

namespace {

// A name for a collected JSON text: the test's, numbered.
std::string collectedName(const std::string& suffix) {
    // Shared by every call in the process and atomic, so concurrent collects get distinct numbers.
    // Together with the test name and pid, this keeps each collected file name unique.
    static std::atomic<int> counter{0};
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
                                       : std::string("outside-a-test");
    // Parameterized gtest names contain '/', which would otherwise turn the file name into a
    // subfolder path.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + suffix;
}

// A failure to create the folder is swallowed through error_code. An ofstream that fails to open
// writes nothing and does not throw.
void collect(const std::string& text, const std::string& suffix) {
    const fs::path folder = KVUCTL_JSON_OUTPUTS;
    std::error_code error;
    fs::create_directories(folder, error);
    std::ofstream(folder / collectedName(suffix), std::ios::binary) << text;
}

}  // namespace

// Copies every .jsonl report in the bench, passing only the file name since read prepends dir.
// Owner permissions are added back to dir before remove_all so its entries can be deleted even if
// its mode was narrowed. Both steps use error_code, so the destructor does not throw.
Bench::~Bench() {
    std::error_code ignored;
    // The reports written here are JSON outputs as well.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ignored)) {
        if (entry.path().extension() == ".jsonl") {
            collect(read(entry.path().filename().string()), ".jsonl");
        }
    }
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir, ignored);
}

// Overwrites any existing file of that name and returns its full path, ready to pass to kvuctl.
std::string Bench::write(const std::string& name, const std::string& text) const {
    std::ofstream(dir / name, std::ios::binary) << text;
    return path(name);
}

// A missing or unreadable file yields an empty string, because the failed stream supplies no
// characters.
std::string Bench::read(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- Sim

bool Sim::start(const Bench& bench, const std::string& tty, const std::string& serial,
                const std::vector<std::string>& extra, const std::string& usbPath) {
    // The link lives in bench.dev under the tty name, while transcript and state go in bench.dir
    // as <tty>.wire and <tty>.state. Several sims with distinct tty names can therefore share one
    // bench.
    link_ = (bench.dev / tty).string();
    transcript_ = bench.path(tty + ".wire");
    state_ = bench.path(tty + ".state");
    serial_ = serial;
    std::vector<std::string> args = {"--link",  link_,  "--transcript", transcript_,
                                     "--state", state_, "--serial",     serial};
    // Only with a USB path is the sim listed under bench.sys, the tree kvuctl's discovery reads
    // through KVU_SYSFS_ROOT.
    if (!usbPath.empty()) {
        args.insert(args.end(), {"--usb-sysfs", bench.sys.string(), "--usb-path", usbPath});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    // Success needs both a started child and a first printed line beginning "kvu-sim: serving ";
    // said() waits up to 10s by default.
    return process_.start(args) && said().starts_with("kvu-sim: serving ");
}

// Returns empty when the link cannot be read; error_code keeps read_symlink from throwing.
std::string Sim::line() const {
    std::error_code error;
    return fs::read_symlink(link_, error).string();
}

// Re-reads the whole file on each call, so every call sees what the sim has written up to that
// moment.
std::vector<std::string> Sim::transcript() const {
    std::ifstream in(transcript_, std::ios::binary);
    return splitLines(std::string(std::istreambuf_iterator<char>(in), {}));
}

std::vector<std::string> Sim::setLines() const {
    return linesFrom(0, "set ");
}

// `from` counts lines of the whole transcript. A caller can note transcript().size() before an
// action and then look only at the lines it caused.
std::vector<std::string> Sim::linesFrom(std::size_t from, const std::string& prefix) const {
    const std::vector<std::string> all = transcript();
    std::vector<std::string> found;
    for (std::size_t i = from; i < all.size(); ++i) {
        if (all[i].starts_with(prefix)) {
            found.push_back(all[i]);
        }
    }
    return found;
}

// Polls every 20ms by re-reading the transcript. The check runs before the deadline test, so even
// a zero timeout looks once.
bool Sim::waitForLine(std::size_t from, const std::string& prefix,
                      std::chrono::milliseconds timeout) const {
    const auto deadline = Clock::now() + timeout;
    while (linesFrom(from, prefix).empty()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// True only when loading succeeded and a state file was found; the loader's error text is dropped.
bool Sim::committed(sim::DeviceState& state) const {
    bool found = false;
    std::string error;
    return sim::loadStateFile(state_, state, found, error) && found;
}

// The placeholder strings make a failed EXPECT_EQ show why there was no value, instead of an empty
// string.
std::string Sim::committedValue(char address, const std::string& key) const {
    sim::DeviceState state;
    if (!committed(state)) {
        return "(nothing committed)";
    }
    const std::string* value = sim::profileField(state, address, key);
    return value != nullptr ? *value : "(no such field)";
}

bool Sim::unplug() {
    return process_.signal(SIGUSR1) && said() == "kvu-sim: unplugged";
}

bool Sim::replug() {
    return process_.signal(SIGUSR2) && said().starts_with("kvu-sim: serving ");
}

// ---- CtlProcess

CtlProcess::~CtlProcess() {
    // A child still running because finish was never called is killed and reaped, so no zombie
    // remains. After finish, pid_ is -1 and this step is skipped.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {outFd_, errFd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

bool CtlProcess::start(const Bench& bench, const std::vector<std::string>& args,
                       const CtlStart& how) {
    // KVUCTL_TEST_PROGRAM runs the tests against another build of kvuctl (an older one, to see
    // a test fail before its change).
    const char* program = std::getenv("KVUCTL_TEST_PROGRAM");
    // When set, the variable replaces KVUCTL_PROGRAM as argv[0]. execve does no PATH search, so
    // this must be a path.
    std::vector<std::string> argStrings = {program != nullptr ? program : KVUCTL_PROGRAM};
    // JSON is kept only when stdout is a pipe the harness reads and the arguments include --json
    // or -j.
    json_ = how.out == CtlStart::Out::Pipe &&
            std::any_of(args.begin(), args.end(),
                        [](const std::string& a) { return a == "--json" || a == "-j"; });
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // Discovery looks at the bench only, the log goes into it; the rest of the environment as
    // it is, with the start's changes.
    std::vector<std::string> changes = {"KVU_SYSFS_ROOT=" + bench.sys.string(),
                                        "KVU_DEV_ROOT=" + bench.dev.string(),
                                        "XDG_STATE_HOME=" + (bench.dir / "state").string()};
    // how.env comes after the bench entries, so a test can override them or remove one by giving
    // its bare name, such as "XDG_STATE_HOME".
    changes.insert(changes.end(), how.env.begin(), how.env.end());
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::map<std::string, std::string> environment;
    // Keyed by name, so a change replaces the inherited entry instead of adding a second one with
    // the same name.
    for (char** e = environ; *e != nullptr; ++e) {
        environment[nameOf(*e)] = *e;
    }
    for (const std::string& change : changes) {
        if (change.find('=') == std::string::npos) {
            environment.erase(change);
        } else {
            environment[nameOf(change)] = change;
        }
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, entry] : environment) {
        envStrings.push_back(entry);
    }
    // argv and envp point into argStrings and envStrings, which must not change until execve. Both
    // stay alive in the forked child.
    std::vector<char*> argv;
    for (std::string& a : argStrings) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : envStrings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const std::string cwd = bench.dir.string();
    // Empty input means /dev/null, so the child never reads the test runner's stdin.
    const std::string input = how.input.empty() ? std::string("/dev/null") : how.input;

    int out[2];
    int err[2];
    // Every end carries O_CLOEXEC. The dup2 copies onto 0-2 lose the flag, and the originals close
    // at execve, so the child keeps no extra write end. The parent then sees end-of-file when the
    // child exits.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return false;
    }
    if (how.errOnTerminal) {
        // Standard error on a pseudo-terminal of its own, as in a terminal window.
        err[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The chain stops at the first failing call: name stays null and err[1] becomes -1, and
        // every descriptor opened so far is closed before returning false.
        const char* name = err[0] >= 0 && ::grantpt(err[0]) == 0 && ::unlockpt(err[0]) == 0
                               ? ::ptsname(err[0])
                               : nullptr;
        err[1] = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        if (err[1] < 0) {
            if (err[0] >= 0) {
                ::close(err[0]);
            }
            ::close(out[0]);
            ::close(out[1]);
            return false;
        }
    } else if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on.
        const int in = ::open(input.c_str(), O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        // stdout first goes to the pipe and is then replaced. With DevFull every write fails with
        // ENOSPC; with Closed, fd 1 is gone. Either way the parent's stdout read end reaches
        // end-of-file at exec.
        if (how.out == CtlStart::Out::DevFull) {
            const int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, STDOUT_FILENO);
        } else if (how.out == CtlStart::Out::Closed) {
            ::close(STDOUT_FILENO);
        }
        // A test runner started in the background ignores SIGINT; the program must not.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        // Applied after the defaults, so a listed signal such as SIGHUP ends ignored. SIG_IGN
        // survives execve.
        for (const int signo : how.ignored) {
            ::signal(signo, SIG_IGN);
        }
        // The signal mask is inherited across fork and execve; clearing it keeps a signal blocked
        // in the test runner from staying blocked in kvuctl.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // A failed chdir exits 126 and a failed execve exits 127, so finish reports either one as
        // the status.
        if (::chdir(cwd.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps only the read ends. With errOnTerminal, errFd_ is the pseudo-terminal
    // master, read like a pipe.
    outFd_ = out[0];
    errFd_ = err[0];
    // On fork failure the read ends are already stored, so the destructor closes them.
    if (pid_ < 0) {
        return false;
    }
    return true;
}

// Waits up to `timeout` for either descriptor to be readable, then reads at most 4096 bytes from
// each ready one. Returns true on a poll timeout or error as well, so callers go on until their
// own deadline.
bool CtlProcess::pump(std::chrono::milliseconds timeout) {
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    // Both closed means nothing more can arrive; returning false ends the loops in waitFor and
    // finish.
    if (outFd_ < 0 && errFd_ < 0) {
        return false;
    }
    if (::poll(fds, 2, static_cast<int>(timeout.count())) <= 0) {
        return true;
    }
    int* fdOf[2] = {&outFd_, &errFd_};
    std::string* textOf[2] = {&out_, &err_};
    for (int i = 0; i < 2; ++i) {
        // A -1 entry is ignored by poll and skipped here. Nonzero revents includes POLLHUP, which
        // leads to a read of 0 and so to closing.
        if (*fdOf[i] < 0 || fds[i].revents == 0) {
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(*fdOf[i], buf, sizeof buf);
        // End-of-file, or an error other than EINTR/EAGAIN (a pseudo-terminal master gives EIO
        // once its other side is closed), closes the descriptor and marks it -1.
        if (n > 0) {
            textOf[i]->append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            ::close(*fdOf[i]);
            *fdOf[i] = -1;
        }
    }
    return outFd_ >= 0 || errFd_ >= 0;
}

bool CtlProcess::waitFor(const std::string& stream, const std::string& text,
                         std::chrono::milliseconds timeout, std::size_t count) {
    // `stream` refers to out_ or err_, so each count sees what pump appended. When time runs out
    // or both pipes close, the count is taken once more, since the last pump may have brought the
    // text. With a 250ms timeout, pump waits 100, 100 and 50ms before that final count.
    const auto deadline = Clock::now() + timeout;
    while (countOf(stream, text) < count) {
        const auto left = leftUntil(deadline);
        if (left.count() == 0 || !pump(std::min(left, 100ms))) {
            return countOf(stream, text) >= count;
        }
    }
    return true;
}

bool CtlProcess::waitForOut(const std::string& text, std::chrono::milliseconds timeout,
                            std::size_t count) {
    return waitFor(out_, text, timeout, count);
}

bool CtlProcess::waitForErr(const std::string& text, std::chrono::milliseconds timeout) {
    return waitFor(err_, text, timeout, 1);
}

// False once the child has been reaped (pid_ is -1) or when kill fails.
bool CtlProcess::signal(int signal) const {
    return pid_ > 0 && ::kill(pid_, signal) == 0;
}

CtlResult CtlProcess::finish(std::chrono::milliseconds timeout) {
    CtlResult result;
    const auto deadline = Clock::now() + timeout;
    // The empty body is deliberate: pump does the draining, until both pipes close or the deadline
    // passes.
    while (leftUntil(deadline).count() > 0 && pump(std::min(leftUntil(deadline), 100ms))) {
    }
    if (pid_ > 0) {
        int status = 0;
        pid_t done = 0;
        // The pipes close at exit; a child that closed them and lingers gets the rest of the time.
        while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && leftUntil(deadline).count() > 0) {
            std::this_thread::sleep_for(10ms);
        }
        // A child alive at the deadline is killed and reaped. WIFSIGNALED then yields SIGKILL, and
        // status stays -1.
        if (done == 0) {
            result.timedOut = true;
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        // Reset so the destructor and signal() never touch the reaped pid.
        pid_ = -1;
        if (WIFEXITED(status)) {
            result.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
        }
    }
    result.out = out_;
    result.err = err_;
    // Cleared so a second finish does not collect the same output twice.
    if (json_) {
        collect(out_, ".json");
        json_ = false;
    }
    // Under the sanitizer presets the program is checked too; its reports must not pass unseen,
    // least of all with an exit status a test expects anyway.
    for (const char* report : {"Sanitizer", "runtime error:"}) {
        if (err_.find(report) != std::string::npos) {
            ADD_FAILURE() << "kvuctl's stderr holds a sanitizer report:\n" << err_;
            break;
        }
    }
    return result;
}

// Later pumps skip stdout. The child's next write raises SIGPIPE, left at its default by start,
// unless kvuctl handles it.
void CtlProcess::closeOut() {
    if (outFd_ >= 0) {
        ::close(outFd_);
        outFd_ = -1;
    }
}

// A failed start returns a default CtlResult: status -1, not timed out, and no output.
CtlResult runCtl(const Bench& bench, const std::vector<std::string>& args,
                 std::chrono::milliseconds timeout, const CtlStart& how) {
    CtlProcess process;
    if (!process.start(bench, args, how)) {
        return {};
    }
    return process.finish(timeout);
}

// ---- OpenWatch

OpenWatch::OpenWatch(const std::string& path) {
    // Nonblocking, so the read in opens() fails once no events are pending, which ends its loop.
    // valid() checks only the watch, which stays -1 when init fails.
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) {
        watch_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
    }
}

OpenWatch::~OpenWatch() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Drains all pending events into a running total and returns that total. Each event takes a header
// plus `len` name bytes, so the offset advances by both. The buffer is aligned so the cast to
// inotify_event is valid. With fd_ at -1, read fails at once and the total is returned unchanged.
int OpenWatch::opens() {
    alignas(inotify_event) char buf[4096];
    while (true) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0) {
            return opens_;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
            if (event->mask & IN_OPEN) {
                ++opens_;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace kvu::ctl::test
