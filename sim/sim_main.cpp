// kvu-sim: a simulated KVU device on a pseudo-terminal, for trying the utility without hardware.

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/control_link.h"
#include "sim/sim_options.h"
#include "sim/simulated_device.h"

namespace {

// One writer at a time, so that a notice never splits an answer.
std::mutex outputMutex;
int controlSocket = -1;

void writeLine(bool toStdout, bool toSocket, const std::string& line) {
    std::lock_guard lock(outputMutex);
    if (toStdout) {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    if (toSocket && controlSocket >= 0) {
        const std::string bytes = line + "\n";
        [[maybe_unused]] const ssize_t n =
            ::send(controlSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
}

// A notice: on stdout, and on the control connection when there is one.
void say(const std::string& line) {
    writeLine(true, true, line);
}

void answerOnStdout(const std::string& line) {
    writeLine(true, false, line);
}

void answerOnSocket(const std::string& line) {
    writeLine(false, true, line);
}

}  // namespace

int main(int argc, char** argv) {
    kvu::sim::SimOptions options;
    const kvu::sim::ParseResult parsed =
        kvu::sim::parseSimOptions(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!parsed.ok) {
        std::fprintf(stderr, "kvu-sim: %s\n%s", parsed.error.c_str(), kvu::sim::simUsage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kvu::sim::simUsage().c_str(), stdout);
        return 0;
    }

    // Signals are taken by sigwait below; block them before the service thread exists so it
    // inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) {
        sigaddset(&signals, s);
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::string error;
    if (options.controlPort != 0) {
        controlSocket = kvu::sim::connectControlPort(options.controlPort, error);
        if (controlSocket < 0) {
            std::fprintf(stderr, "kvu-sim: %s\n", error.c_str());
            return 1;
        }
    }

    // Opened before the line exists, so that a test finds the file (empty) once we serve.
    std::FILE* transcript = nullptr;
    if (!options.transcript.empty()) {
        transcript = std::fopen(options.transcript.c_str(), "a");
        if (transcript == nullptr) {
            std::perror(("kvu-sim: " + options.transcript).c_str());
            return 1;
        }
        options.config.onCommand = [transcript](const std::string& line) {
            const std::size_t size = line.ends_with('\r') ? line.size() - 1 : line.size();
            std::fwrite(line.data(), 1, size, transcript);
            std::fputc('\n', transcript);
            std::fflush(transcript);
        };
    }
    options.config.onLineChange = [](const std::string& path) {
        say(path.empty() ? std::string("kvu-sim: unplugged") : "kvu-sim: serving " + path);
    };
    kvu::sim::SimulatedDevice device(options.config);
    if (!device.start(error)) {
        std::fprintf(stderr, "kvu-sim: %s\n", error.c_str());
        answerOnSocket("kvu-sim: " + error);
        return 1;
    }
    say("kvu-sim: serving " + device.slavePath());

    // The controller's end (or "quit") ends the program as SIGTERM does; a signal that comes
    // first ends the control thread through the pipe.
    int stopControl[2] = {-1, -1};
    std::thread control;
    if (options.controlStdin || controlSocket >= 0) {
        if (::pipe(stopControl) != 0) {
            std::perror("kvu-sim: pipe");
            return 1;
        }
        control = std::thread([&device, &stopControl, fromStdin = options.controlStdin] {
            kvu::sim::serveControl(fromStdin ? STDIN_FILENO : controlSocket, stopControl[0],
                                   fromStdin ? answerOnStdout : answerOnSocket, device);
            ::kill(::getpid(), SIGTERM);
        });
    }

    while (true) {
        int received = 0;
        if (sigwait(&signals, &received) != 0) {
            continue;
        }
        if (received == SIGUSR1) {
            device.hangUp();
        } else if (received == SIGUSR2) {
            if (!device.replug(error)) {
                std::fprintf(stderr, "kvu-sim: %s\n", error.c_str());
            }
        } else {
            break;
        }
    }
    if (control.joinable()) {
        ::close(stopControl[1]);
        control.join();
        ::close(stopControl[0]);
    }
    device.stop();
    if (transcript != nullptr) {
        std::fclose(transcript);
    }
    return 0;
}
