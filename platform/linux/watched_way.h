#pragma once

// The way to a path as one inotify instance watches it. Part of the folder-changes stand-in.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace issue_reporter::platform {

// For each folder watched on the way (by its watch descriptor), the names of the steps taken from
// it: a change of one of those names may change where the path leads.
using way_steps = std::unordered_map<int, std::vector<std::string>>;

struct watched_way {
    way_steps steps;
    // Empty when the walk watched all of the way there is; otherwise why a folder on it could not be
    // watched, and the way beyond it is not.
    std::string shortfall;
};

// Walks the way to the path as the system would resolve it, from "/" for an absolute path and from
// the working folder for a relative one, following symbolic links. Each folder passed through is
// watched with `mask` before the step's entry in it is looked at, so a change after the look is
// seen. The walk stops at a name that is missing or no folder (its folder stays watched for it), at
// a folder that cannot be watched (a shortfall), and after too many links; the path's last folder
// itself is not watched.
watched_way watch_the_way(int inotify, const std::string& path, std::uint32_t mask);

// Why inotify could not give a watch or an instance, for the error: the system's limits by name.
std::string watch_problem(int error, const std::string& folder);

}  // namespace issue_reporter::platform
