#pragma once
// The real kvu-sim program run as a child process in tests, its stdout on a pipe (and its stdin
// on another when asked for).

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace kvu::sim::test {

class SimProcess {
  public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the program with these arguments (program name left off); `withInput` gives it a
    // pipe for stdin that writeLine() writes.
    bool start(const std::vector<std::string>& args, bool withInput = false);

    // Writes `line` and a newline to the program's stdin.
    bool writeLine(const std::string& line) const;
    // Closes the program's stdin: it sees the end of its input.
    void closeInput();

    // The next line the program printed, without its newline; empty at end of output or when
    // no whole line came within the time.
    std::string readLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    bool signal(int signal) const;

    // Sends SIGTERM and returns the wait status.
    int terminate();
    // Waits for the program to end by itself and returns the wait status.
    int wait();

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
};

}  // namespace kvu::sim::test
