#pragma once

#include "tests/support/temp_folder.h"

#include <atomic>
#include <string>
#include <thread>

namespace test_support {

// A session bus that takes every connection and never says a word, so a client waits in the
// handshake for ever. It lives in a folder of its own.
class hung_bus {
public:
    hung_bus();
    ~hung_bus();
    hung_bus(const hung_bus&) = delete;
    hung_bus& operator=(const hung_bus&) = delete;

    // The address for DBUS_SESSION_BUS_ADDRESS.
    std::string address() const;
    // Connections taken so far.
    int connections() const { return taken_; }

private:
    void take_connections();

    temp_folder folder_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::atomic<int> taken_ = 0;
    std::thread thread_;
};

}  // namespace test_support
