#include "platform/linux/watched_way.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <optional>

namespace issue_reporter::platform {

namespace {

// As many links as the system follows in one path before it gives up on it.
constexpr int most_links = 40;

// Puts the steps of the path before those still ahead; empty steps and "." lead nowhere.
void put_ahead(std::deque<std::string>& ahead, const std::string& path) {
    std::vector<std::string> steps;
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        std::string step = path.substr(start, end - start);
        if (!step.empty() && step != ".") {
            steps.push_back(std::move(step));
        }
        start = end + 1;
    }
    ahead.insert(ahead.begin(), steps.begin(), steps.end());
}

// Where the walk of a path begins: at "/", or in the working folder for a relative path.
std::string walk_start(const std::string& path) { return path.starts_with('/') ? "/" : "."; }

std::string joined(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::optional<std::string> link_target(const std::string& link) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

void note_step(way_steps& steps, int watch, const std::string& name) {
    std::vector<std::string>& names = steps[watch];
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
    }
}

}  // namespace

std::string watch_problem(int error, const std::string& folder) {
    if (error == ENOSPC) {
        return "the system's limit of inotify watches is reached (fs.inotify.max_user_watches)";
    }
    if (error == EMFILE) {
        return "the system's limit of inotify instances is reached (fs.inotify.max_user_instances)";
    }
    return "cannot watch " + folder + ": " + std::strerror(error);
}

watched_way watch_the_way(int inotify, const std::string& path, std::uint32_t mask) {
    watched_way way;
    way_steps& steps = way.steps;
    std::deque<std::string> ahead;
    put_ahead(ahead, path);
    std::string at = walk_start(path);
    int links = 0;
    while (!ahead.empty()) {
        const std::string name = std::move(ahead.front());
        ahead.pop_front();
        if (name == "..") {
            // No entry of that name ever changes; the folder it leads to is watched by the next step.
            at = joined(at, name);
            continue;
        }
        // A folder that went since the step before is that step's change, which its watch has seen.
        const int watch = inotify_add_watch(inotify, at.c_str(), mask | IN_ONLYDIR);
        if (watch < 0) {
            const int error = errno;
            // A folder that went, or is no folder now, was seen going by the step before.
            if (error != ENOENT && error != ENOTDIR) {
                way.shortfall = watch_problem(error, at);
            }
            break;
        }
        note_step(steps, watch, name);
        const std::string next = joined(at, name);
        struct stat status {};
        if (lstat(next.c_str(), &status) != 0) {
            break;  // missing: the watch waits for the name to come
        }
        if (S_ISLNK(status.st_mode)) {
            // The link's own name is watched above; its target's way is walked like the path's.
            const std::optional<std::string> target = ++links <= most_links ? link_target(next) : std::nullopt;
            if (!target) {
                break;
            }
            put_ahead(ahead, *target);
            if (target->starts_with('/')) {
                at = walk_start(*target);
            }
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            break;
        }
        at = next;
    }
    return way;
}

}  // namespace issue_reporter::platform
