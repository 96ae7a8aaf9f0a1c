#include "app/capture_rescan_thread.h"

#include "app/change_gathering.h"
#include "platform/thread_name.h"
#include "state/capture_rescan.h"

#include <vector>

namespace issue_reporter {

capture_rescan_thread::capture_rescan_thread(directory_watcher& watcher, issue_window& ui, std::string folder)
    : watcher_(watcher), ui_(ui), folder_(std::move(folder)), thread_([this] { run(); }) {
    platform::name_thread(thread_, "capture rescans");
}

capture_rescan_thread::~capture_rescan_thread() {
    stopping_ = true;
    sleep_.wake();
    thread_.join();
}

void capture_rescan_thread::follow_path() {
    following_asked_ = true;
    sleep_.wake();
}

void capture_rescan_thread::run() {
    using clock = change_gathering::clock;
    change_gathering gathering;
    while (!stopping_) {
        // Captures made where the path leads now, before its watch was open, are found by the rescan.
        if (following_asked_.exchange(false) && watcher_.follow_path()) {
            rescan_captures(ui_, folder_);
        }
        if (gathering.listening()) {
            if (sleep_.sleep(watcher_.descriptors(), std::nullopt)) {
                gathering.news_came(clock::now());
            }
            continue;
        }
        sleep_.sleep({}, gathering.look_time());
        const clock::time_point now = clock::now();
        if (stopping_ || !gathering.time_to_look(now)) {
            continue;
        }
        // Whether anything came since the last look, without waiting; the first look has news.
        const bool news = sleep_.sleep(watcher_.descriptors(), now);
        gathering.looked(now, news);
        // The news is read here; none of it may matter, and then nothing more happens.
        if (news && watcher_.poll(0)) {
            rescan_captures(ui_, folder_);
        }
    }
}

}  // namespace issue_reporter
