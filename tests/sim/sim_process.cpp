/*
 * Runs the kvu-sim program (KVU_SIM_PROGRAM) as a child process. Its stdout comes back on a pipe,
 * and when asked, a second pipe feeds its stdin. start() must come first: it sets pid_, out_ and
 * in_, and -1 in any of them means no child or a closed pipe. readLine() reads the output and
 * writeLine() feeds the input. terminate() and wait() reap the child and reset pid_ to -1, so a
 * second call returns -1. The destructor terminates a child that is still running and closes the
 * pipe ends.
 */
#include "tests/sim/sim_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace kvu::sim::test {

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        terminate();
    }
    if (out_ >= 0) {
        ::close(out_);
    }
    closeInput();
}

// After a failed first pipe nothing is open. After a failed second pipe, the first pipe's ends are
// closed before returning false.
bool SimProcess::start(const std::vector<std::string>& args, bool withInput) {
    int out[2];
    if (::pipe(out) != 0) {
        return false;
    }
    int in[2] = {-1, -1};
    if (withInput && ::pipe(in) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child closes its copy of the read end, and likewise the write end of stdin below, so
    // each pipe has one reader and one writer.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (withInput) {
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
    }
    // argv[0] is the program path itself, and the given args follow it.
    std::vector<std::string> all = {KVU_SIM_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        // These pointers refer into `all`, which lives until after posix_spawn has copied them.
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, KVU_SIM_PROGRAM, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
    if (withInput) {
        ::close(in[0]);
        in_ = in[1];
    }
    // A failed spawn resets pid_ so that later calls never signal or wait on it. out_ stays set
    // and is closed by the destructor.
    if (rc != 0) {
        pid_ = -1;
    }
    return rc == 0;
}

// Reads one byte at a time so nothing past the newline is consumed, and the next call starts
// exactly at the next line. A timeout drops any partial line and returns empty. End of output
// returns what was read so far.
std::string SimProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    while (true) {
        // Recomputed before every byte, so the whole line, not each byte, must arrive within
        // `timeout`.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{out_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            return {};
        }
        char c = 0;
        if (::read(out_, &c, 1) != 1 || c == '\n') {
            return line;
        }
        line += c;
    }
}

// Returns false without an input pipe. A short write counts as a failure.
bool SimProcess::writeLine(const std::string& line) const {
    const std::string bytes = line + "\n";
    return in_ >= 0 &&
           ::write(in_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void SimProcess::closeInput() {
    if (in_ >= 0) {
        ::close(in_);
        in_ = -1;
    }
}

bool SimProcess::signal(int signal) const {
    return pid_ > 0 && ::kill(pid_, signal) == 0;
}

// The wait has no time limit, so this returns only once the child has ended.
int SimProcess::terminate() {
    if (pid_ <= 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    return wait();
}

// Returns the raw waitpid status, to be read with WIFEXITED and WEXITSTATUS.
int SimProcess::wait() {
    if (pid_ <= 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
}

}  // namespace kvu::sim::test
