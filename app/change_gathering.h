#pragma once

#include <chrono>
#include <optional>

namespace issue_reporter {

// When the capture folder's changes are looked at. News on a watch is left unread for a short while:
// whatever happens in that while (a game writing a batch of files, a capture made and then renamed)
// is read at once, and when any of it can alter the list, one rescan covers it all. While news keeps
// coming the watches are not listened to, only looked at once a while; a look that finds nothing new
// goes back to listening. So a game that writes without pause costs one look a while, whatever its
// pace, and a capture is listed at most a while and a scan after it landed, however busy the folder.
// The watch of the way to the capture folder is listened to apart: most of what it reads is beside
// the way (files made and removed in a folder above, such as /tmp) and is dropped as it is read, so
// it is read as it comes, at one wake and no look. A read that comes soon after the one before
// leaves it resting a while, so that a folder above that never rests costs one read a while,
// whatever its pace. A change of the way itself is news.
class change_gathering {
public:
    using clock = std::chrono::steady_clock;

    // Longer than the steps of one write (made, filled, renamed), short beside a person: with the
    // scan of a folder of thousands of captures and a frame, well inside a quarter of a second.
    static constexpr std::chrono::milliseconds gathering_time{40};

    // Listening: a watch has something to read, to be looked at a while from now.
    void news_came(clock::time_point now) {
        if (listening_) {
            listening_ = false;
            look_ = now + gathering_time;
        }
    }

    // Whether the watches are listened to; otherwise a look is due.
    bool listening() const { return listening_; }

    // When the next look is due, while not listening.
    std::optional<clock::time_point> look_time() const {
        return listening_ ? std::nullopt : std::optional<clock::time_point>(look_);
    }

    bool time_to_look(clock::time_point now) const { return !listening_ && now >= look_; }

    // A look at `now` found news (changes to read) or none.
    void looked(clock::time_point now, bool found_news) {
        listening_ = !found_news;
        look_ = now + gathering_time;
    }

    // Whether the watch of the way is listened to, while listening; otherwise it rests.
    bool way_listened(clock::time_point now) const { return now >= way_rest_end_; }

    // When the way's rest ends; nothing while it is listened to.
    std::optional<clock::time_point> way_rest_end(clock::time_point now) const {
        return way_listened(now) ? std::nullopt : std::optional<clock::time_point>(way_rest_end_);
    }

    // The watch of the way was read at `now`.
    void way_read(clock::time_point now) {
        // Reads farther apart than a rest's worth of them come seldom enough to be had as they come.
        way_rest_end_ = now - way_read_ < 2 * gathering_time ? now + gathering_time : now;
        way_read_ = now;
    }

private:
    bool listening_ = true;
    clock::time_point look_{};
    clock::time_point way_rest_end_{};
    clock::time_point way_read_{};
};

}  // namespace issue_reporter
