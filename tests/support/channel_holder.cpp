/*
 * Forks a child that tries to claim the reporter's instance window. The child reports the outcome
 * through the ready pipe as one byte, 'y' or 'n', then runs the given callback and exits with its
 * result, or with 100 when it did not claim. The parent reads that byte in claimed(), asks the
 * child to stop through the finish pipe, and reaps it with waitpid. exit_code_ caches the result
 * so the child is reaped once.
 */
#include "tests/support/channel_holder.h"

#include "platform/instance_channel.h"
#include "tests/support/process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace test_support {

channel_holder::channel_holder(holding then) {
    // Both pipes exist before the fork so that parent and child share them.
    if (pipe(ready_) != 0 || pipe(finish_) != 0) {
        throw std::runtime_error("pipe failed");
    }
    child_ = fork();
    if (child_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child_ != 0) {
        return;
    }
    using issue_reporter::platform::instance_claim_outcome;
    const bool holds = issue_reporter::platform::claim_instance_window("Lumivane Issue Reporter").outcome ==
                       instance_claim_outcome::claimed;
    (void)!write(ready_[1], holds ? "y" : "n", 1);
    // _exit skips static destructors and atexit handlers, so no test-framework state is torn down
    // in the child.
    _exit(holds ? then(*this) : 100);
}

channel_holder::~channel_holder() {
    if (!ended()) {
        (void)!write(finish_[1], "x", 1);
        // This waits up to the default 60 seconds for a clean exit before killing the child.
        if (!exit_code()) {
            kill_now();
        }
    }
    for (const int descriptor : {ready_[0], ready_[1], finish_[0], finish_[1]}) {
        close(descriptor);
    }
}

bool channel_holder::claimed() {
    char answer = 0;
    return read(ready_[0], &answer, 1) == 1 && answer == 'y';
}

void channel_holder::kill_now() {
    if (ended()) {
        return;
    }
    kill(child_, SIGKILL);
    int status = 0;
    waitpid(child_, &status, 0);
    // -1 marks a killed child, the same value ended() uses for death by signal.
    exit_code_ = -1;
}

std::optional<int> channel_holder::exit_code(std::chrono::milliseconds deadline) {
    wait_until([this] { return ended(); }, deadline);
    return exit_code_;
}

void channel_holder::wait_until_told_to_finish() const {
    char done = 0;
    (void)!read(finish_[0], &done, 1);
}

bool channel_holder::ended() {
    if (exit_code_) {
        return true;
    }
    int status = 0;
    if (waitpid(child_, &status, WNOHANG) == child_) {
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exit_code_.has_value();
}

}  // namespace test_support
