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
    // Whether anything that may matter came, without waiting: what the way's watch read beside the
    // way is dropped as it is read, and is no news.
    const auto news_at = [&](clock::time_point now) {
        const bool way_changed = watcher_.read_the_way();
        gathering.way_read(now);
        return way_changed || sleep_.sleep(watcher_.folder_descriptors(), now);
    };
    while (!stopping_) {
        // Captures made where the path leads now, before its watch was open, are found by the rescan.
        if (following_asked_.exchange(false) && watcher_.follow_path()) {
            rescan_captures(ui_, folder_);
        }
        if (gathering.listening()) {
            const clock::time_point now = clock::now();
            const bool way_listened = gathering.way_listened(now);
            if (sleep_.sleep(way_listened ? watcher_.descriptors() : watcher_.folder_descriptors(),
                             gathering.way_rest_end(now))) {
                const clock::time_point woke = clock::now();
                if (news_at(woke)) {
                    gathering.news_came(woke);
                }
            }
            continue;
        }
        sleep_.sleep({}, gathering.look_time());
        const clock::time_point now = clock::now();
        if (stopping_ || !gathering.time_to_look(now)) {
            continue;
        }
        // Whether anything came since the last look; the first look has news.
        const bool news = news_at(now);
        gathering.looked(now, news);
        // The news is read here; none of it may matter, and then nothing more happens.
        if (news && watcher_.poll(0)) {
            rescan_captures(ui_, folder_);
        }
    }
}

}  // namespace issue_reporter
