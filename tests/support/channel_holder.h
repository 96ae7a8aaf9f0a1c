#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace test_support {

// A process of its own that holds the reporter's instance channel, as a running window does: a
// forked child claims the title in the runtime folder of this process's environment, tells whether it
// did, and then does what it was given and ends with what that returns. By default it holds the
// channel until it is told to finish. Nothing of the test framework runs in the child.
class channel_holder {
public:
    using holding = std::function<int(channel_holder& self)>;

    explicit channel_holder(holding then = [](channel_holder& self) {
        self.wait_until_told_to_finish();
        return 0;
    });
    // Tells the child to finish and waits for it, unless it has ended already.
    ~channel_holder();
    channel_holder(const channel_holder&) = delete;
    channel_holder& operator=(const channel_holder&) = delete;

    // Waits for the child's claim: true when it holds the channel.
    bool claimed();
    // Ends the child as a kill does: what it held stays on disk.
    void kill_now();
    // Waits for the child to end; its exit code, or nothing when it did not end in time.
    std::optional<int> exit_code(std::chrono::milliseconds deadline = std::chrono::seconds(60));

    // In the child: waits until the test tells it to finish.
    void wait_until_told_to_finish() const;

private:
    bool ended();

    int ready_[2] = {-1, -1};
    int finish_[2] = {-1, -1};
    pid_t child_ = -1;
    std::optional<int> exit_code_;
};

}  // namespace test_support
