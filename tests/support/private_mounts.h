#pragma once

// Mounts that only the test (and the programs it starts from then on) sees: a folder mounted over
// one on the way to a capture folder changes where the path leads without any change a folder
// watch can see, as a build image mounted over a game's folder does.

#include <sched.h>
#include <sys/mount.h>

#include <filesystem>

namespace test_support {

// Gives the calling thread, and what it starts from now on, mounts of its own, so that nothing
// mounted is seen outside. False where the system does not allow it (it takes the right to mount).
inline bool mounts_of_our_own() {
    return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A folder mounted over another while it lives.
class bind_mount {
public:
    bind_mount(const std::filesystem::path& folder, const std::filesystem::path& over)
        : over_(over), mounted_(mount(folder.c_str(), over.c_str(), nullptr, MS_BIND, nullptr) == 0) {}
    ~bind_mount() {
        if (mounted_) {
            umount2(over_.c_str(), MNT_DETACH);
        }
    }
    bind_mount(const bind_mount&) = delete;
    bind_mount& operator=(const bind_mount&) = delete;

    bool mounted() const { return mounted_; }

private:
    std::filesystem::path over_;
    bool mounted_;
};

}  // namespace test_support
