// A simulated device for tests on Windows under Wine: the Linux kvu-sim as a child process, its
// pseudo-terminal mapped to a COM name through the Wine prefix, driven over its control
// connection. It offers the member functions of sim::SimulatedDevice that the tests use, so a
// suite runs unchanged against either.
//
// Needs two environment variables: KVU_SIM_PROGRAM, the Linux path of kvu-sim, and
// KVU_WINE_DOSDEVICES, the Linux path of the prefix's dosdevices folder, where kvu-sim keeps the
// COM name's link.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/device_config.h"

namespace kvu::test {

// A COM name that no other device of this process has had and that no link in the prefix holds
// ("COM20", "COM21", ...).
std::string freeComPort();

class SimProcessDevice {
  public:
    SimProcessDevice();
    // config.linkPath is the COM name to serve ("COM20"); empty: one from freeComPort(). The
    // callbacks, the state file and the USB listing are not offered.
    explicit SimProcessDevice(sim::DeviceConfig config);
    ~SimProcessDevice();
    SimProcessDevice(const SimProcessDevice&) = delete;
    SimProcessDevice& operator=(const SimProcessDevice&) = delete;

    bool start(std::string& error);
    // Ends kvu-sim and returns once it has removed the COM name.
    void stop();

    // The COM name while plugged; empty while unplugged or stopped.
    std::string slavePath() const;
    bool plugged() const;

    void hangUp();
    bool replug(std::string& error);
    bool replug();

    bool setFaults(const sim::Faults& faults, std::string& error);
    sim::Faults faults() const;

    sim::DeviceState state() const;
    void setState(const sim::DeviceState& state);
    sim::DeviceState committedState() const;

    std::vector<std::string> received() const;
    void clearReceived();
    bool waitForCommands(std::size_t count, std::chrono::milliseconds timeout) const;
    std::size_t commandCount() const;

  private:
    // Sends one request and returns its answer's words; false with `error` set on "error ..."
    // or a lost connection.
    bool request(const std::string& line, std::vector<std::string>& words,
                 std::string& error) const;
    // request() for the calls that return no error: a failure fails the running test.
    void ask(const std::string& line, std::vector<std::string>& words) const;
    // The next line from kvu-sim, notices included; false at the end of the connection.
    bool readLine(std::string& line, std::chrono::milliseconds timeout) const;
    sim::DeviceState stateFrom(const std::string& line) const;

    sim::DeviceConfig config_;
    std::string comName_;
    mutable std::mutex mutex_;
    // A Winsock SOCKET (kept out of this header, which tests include beside <windows.h>).
    mutable std::uintptr_t control_ = ~std::uintptr_t{0};
    mutable std::string pending_;
};

}  // namespace kvu::test
