#pragma once

#include <cstdint>
#include <string>
#include <thread>

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace test_support {

// A notification server on a test's bus, run by a thread of the test process: it says who it is
// (GetServerInformation, GetCapabilities) but keeps every Notify call waiting without an answer
// until it is told to answer them.
class silent_notification_server {
public:
    // Takes the name org.freedesktop.Notifications on the bus at the address.
    explicit silent_notification_server(const std::string& bus_address);
    ~silent_notification_server();
    silent_notification_server(const silent_notification_server&) = delete;
    silent_notification_server& operator=(const silent_notification_server&) = delete;

    // Notify calls received so far, answered or not.
    int notify_calls() const;
    // Answers the Notify calls kept waiting (ids from 1 up, in the order they came) and every later
    // one at once.
    void start_answering();

    struct state;

private:
    state* state_;
    std::thread thread_;
};

}  // namespace test_support
