#pragma once

// A limit of inotify watches that only the test meets, as on a machine whose watches run out: the
// test process moves into a user namespace of its own, whose per-user limit it may set. (The limit
// in /proc/sys/fs/inotify is the whole machine's, even when written from such a namespace: never
// that one.)

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace test_support {

// Moves the calling process into a user namespace of its own, as the same user and group, so that
// limit_watches limits it alone. Empty when done; otherwise why it cannot be (the system allows
// no user namespace here, or the process already runs threads).
inline std::string watch_limit_of_our_own() {
    const uid_t user = geteuid();
    const gid_t group = getegid();
    if (unshare(CLONE_NEWUSER) != 0) {
        return std::string("no user namespace of its own for the test: ") + std::strerror(errno);
    }
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << user << ' ' << user << " 1";
    std::ofstream("/proc/self/gid_map") << group << ' ' << group << " 1";
    if (geteuid() != user) {
        return "the test's user cannot be mapped into its user namespace";
    }
    return {};
}

// Sets how many watches the user may hold at once in the process's user namespace.
inline bool limit_watches(int count) {
    std::ofstream limit("/proc/sys/user/max_inotify_watches");
    limit << count;
    limit.flush();
    return static_cast<bool>(limit);
}

// The inotify watches the process holds, from the descriptors' own accounts.
inline int watches_in_use() {
    namespace fs = std::filesystem;
    int count = 0;
    std::error_code error;
    for (const fs::directory_entry& descriptor : fs::directory_iterator("/proc/self/fd", error)) {
        if (fs::read_symlink(descriptor.path(), error) != "anon_inode:inotify") {
            continue;
        }
        std::ifstream info("/proc/self/fdinfo/" + descriptor.path().filename().string());
        for (std::string line; std::getline(info, line);) {
            count += line.starts_with("inotify wd:") ? 1 : 0;
        }
    }
    return count;
}

}  // namespace test_support
