#include "platform/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace issue_reporter::platform {

namespace {

// xdg-open is reaped by a short-lived intermediate child so that no zombie is left behind and the
// caller never waits for the browser.
void spawn_detached(char* const argv[]) {
    const pid_t intermediate = fork();
    if (intermediate < 0) {
        return;
    }
    if (intermediate == 0) {
        pid_t opener = 0;
        const int result = posix_spawnp(&opener, argv[0], nullptr, nullptr, argv, environ);
        _exit(result == 0 ? 0 : 127);
    }
    int status = 0;
    while (waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

void open_in_browser(const std::string& address) {
    // The address is one argument of its own: no shell ever sees it.
    std::string program = "xdg-open";
    std::string argument = address;
    char* const argv[] = {program.data(), argument.data(), nullptr};
    spawn_detached(argv);
}

}  // namespace issue_reporter::platform
