#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace test_support {

// Makes a named pipe and watches over it for the length of a test. Code that opens the pipe for
// reading in a blocking way would wait for a writer for ever; after the deadline the guard plays
// that writer, again and again, so that such code comes back and the test fails rather than hangs.
class stuck_open_guard {
public:
    explicit stuck_open_guard(std::filesystem::path pipe,
                              std::chrono::milliseconds deadline = std::chrono::seconds(10))
        : pipe_(std::move(pipe)) {
        made_ = ::mkfifo(pipe_.c_str(), 0644) == 0;
        watcher_ = std::thread([this, deadline] {
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, deadline, [this] { return stopping_; })) {
                return;
            }
            while (!stopping_) {
                const int writer = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) {
                    released_ = true;
                    ::close(writer);
                }
                changed_.wait_for(lock, std::chrono::milliseconds(5), [this] { return stopping_; });
            }
        });
    }

    ~stuck_open_guard() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        watcher_.join();
    }

    stuck_open_guard(const stuck_open_guard&) = delete;
    stuck_open_guard& operator=(const stuck_open_guard&) = delete;

    const std::filesystem::path& path() const { return pipe_; }
    bool made() const { return made_; }
    // Whether something sat waiting in an open of the pipe until the guard let it go.
    bool had_to_release() const {
        std::lock_guard lock(mutex_);
        return released_;
    }

private:
    std::filesystem::path pipe_;
    bool made_ = false;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    bool released_ = false;
    std::thread watcher_;
};

}  // namespace test_support
