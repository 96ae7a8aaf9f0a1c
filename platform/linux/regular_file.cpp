#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace issue_reporter::platform {

namespace {

file_identity identity_of(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
            static_cast<std::uint64_t>(status.st_size),
            std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec};
}

}  // namespace

void file_closer::operator()(std::FILE* file) const {
    if (file != nullptr) {
        std::fclose(file);
    }
}

std::optional<opened_file> open_regular_file(const std::filesystem::path& path) {
    // A look first, so that a device is never opened at all (opening some has effects of its own).
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    // The entry may be swapped between the look and the open: O_NONBLOCK keeps a pipe that turns
    // up there from waiting for a writer, and the check on what was actually opened refuses it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return std::nullopt;
    }
    std::FILE* file = ::fdopen(descriptor, "rb");
    if (file == nullptr) {
        ::close(descriptor);
        return std::nullopt;
    }
    return opened_file{file_handle(file), static_cast<std::uint64_t>(status.st_size), identity_of(status)};
}

std::optional<file_identity> regular_file_identity(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return identity_of(status);
}

}  // namespace issue_reporter::platform
