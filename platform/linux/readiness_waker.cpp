/*
 * Watches a set of descriptors on a thread of its own and calls the wake function once when any
 * becomes readable or the poll fails. watch hands over the set and arms the waker; firing disarms
 * it, so the caller calls watch again before the next wake. An eventfd makes the thread rebuild
 * its poll set after each change of the set and stop for the destructor.
 */
#include "platform/readiness_waker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace issue_reporter::platform {

struct readiness_waker::shared {
    std::function<void()> wake;
    // Written by `watch` and the destructor, so that the thread looks at its orders again.
    int orders = -1;
    std::mutex mutex;
    std::vector<int> descriptors;  // guarded by mutex, like the three below
    bool armed = false;
    bool stopping = false;
    std::uint64_t generation = 0;  // counts the sets handed over, so a stale readiness fires nothing
    std::thread thread;

    void run() {
        std::vector<pollfd> polled;
        while (true) {
            std::uint64_t watched_generation = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping) {
                    return;
                }
                // The eventfd always sits first; the watched descriptors join only while armed, so
                // a set that has fired is not polled again.
                polled.assign(1, pollfd{orders, POLLIN, 0});
                if (armed) {
                    for (const int descriptor : descriptors) {
                        polled.push_back(pollfd{descriptor, POLLIN, 0});
                    }
                }
                watched_generation = generation;
            }
            // No time-out: only the eventfd, a watched descriptor or an error ends the wait.
            if (::poll(polled.data(), polled.size(), -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                // Nothing sensible to wait on: hand the matter to the owner once, as if ready.
            } else if (polled[0].revents != 0) {
                std::uint64_t count = 0;
                (void)!read(orders, &count, sizeof(count));
                continue;
            }
            bool fire = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // A watch during the poll raised the generation, so readiness of the old set wakes
                // nobody and the loop polls the new one.
                if (armed && generation == watched_generation) {
                    armed = false;
                    fire = true;
                }
            }
            if (fire) {
                wake();
            }
        }
    }

    void tell_thread() const {
        const std::uint64_t one = 1;
        (void)!write(orders, &one, sizeof(one));
    }
};

readiness_waker::readiness_waker(std::function<void()> wake) : shared_(std::make_unique<shared>()) {
    shared_->wake = std::move(wake);
    // Nonblocking, so the thread's read that clears the counter never hangs.
    shared_->orders = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared_->orders < 0) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    shared_->thread = std::thread([state = shared_.get()] { state->run(); });
}

readiness_waker::~readiness_waker() {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->stopping = true;
    }
    shared_->tell_thread();
    // Joined before the close, so the thread never polls a closed eventfd.
    shared_->thread.join();
    close(shared_->orders);
}

void readiness_waker::watch(std::vector<int> descriptors) {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        // Same set still armed: the thread's poll is already right, so it is left undisturbed.
        if (shared_->armed && shared_->descriptors == descriptors) {
            return;
        }
        shared_->descriptors = std::move(descriptors);
        shared_->armed = true;
        ++shared_->generation;
    }
    shared_->tell_thread();
}

}  // namespace issue_reporter::platform
