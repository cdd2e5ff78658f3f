/*
 * Connects the simulator's control channel over loopback TCP and runs its request loop.
 * serveControl gathers bytes from the input descriptor into a pending buffer and cuts it into
 * lines. It passes each line to answerControl and hands the answer to the caller's callback. It
 * stops at quit, at end of input, on an error or when the stop descriptor turns readable.
 */
#include "sim/control_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/device_control.h"

namespace kvu::sim {

int connectControlPort(unsigned port, std::string& error) {
    // SOCK_CLOEXEC keeps the descriptor out of programs this process later executes.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the socket is closed before -1 is returned, so the descriptor does not leak.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = "control port " + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

void serveControl(int in, int stop, const std::function<void(const std::string&)>& answer,
                  SimulatedDevice& device) {
    std::string pending;
    char buf[512];
    bool quit = false;
    while (!quit) {
        pollfd fds[2] = {{in, POLLIN, 0}, {stop, POLLIN, 0}};
        // Blocks without a timeout; only input, the stop descriptor or a signal wakes it.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Stop is checked before input, so unread requests are dropped once stop is readable.
        if (fds[1].revents != 0) {
            return;
        }
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        // A request split across reads waits in pending until its newline arrives.
        pending.append(buf, static_cast<std::size_t>(n));
        // Once quit is set, the loop stops and any lines still in pending go unanswered.
        for (std::size_t end = pending.find('\n'); end != std::string::npos && !quit;
             end = pending.find('\n')) {
            std::string request = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Stripping the CR makes a CRLF client's request the same as an LF client's.
            if (request.ends_with('\r')) {
                request.pop_back();
            }
            answer(answerControl(request, device, quit));
        }
    }
}

}  // namespace kvu::sim
