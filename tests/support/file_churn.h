#pragma once

// What a game does in its capture folder besides captures: one of its own files made and removed,
// a number of times a second, from a thread of its own until the object goes.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace test_support {

class file_churn {
public:
    file_churn(std::filesystem::path file, int per_second) {
        if (per_second <= 0) {
            return;
        }
        writer_ = std::thread([this, file = std::move(file), per_second] {
            const auto period = std::chrono::microseconds(1'000'000 / per_second);
            for (auto next = std::chrono::steady_clock::now(); !stop_; next += period) {
                std::ofstream(file) << "bytes";
                std::filesystem::remove(file);
                std::this_thread::sleep_until(next + period);  // the pace of the writing
            }
        });
    }
    ~file_churn() {
        stop_ = true;
        if (writer_.joinable()) {
            writer_.join();
        }
    }
    file_churn(const file_churn&) = delete;
    file_churn& operator=(const file_churn&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

}  // namespace test_support
