#pragma once

// How much of a core a program under test uses, read from /proc.

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace processor_share {

// Seconds of processor time (user and system) the process has used so far.
inline double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command name, which is in parentheses and may hold blanks.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0;
    unsigned long long system = 0;
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14) {
            user = std::stoull(field);
        } else if (index == 15) {
            system = std::stoull(field);
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Share of one core the process uses over the next few seconds.
inline double of_a_core(pid_t pid, std::chrono::seconds over) {
    const double before = cpu_seconds(pid);
    std::this_thread::sleep_for(over);  // the measurement itself, not a wait for something
    return (cpu_seconds(pid) - before) / static_cast<double>(over.count());
}

// The bound for a window at rest, generous for a loaded test machine; the benchmarks have the
// figures. A window drawing without pause uses a whole core and more here.
constexpr double idle_bound = 0.10;

}  // namespace processor_share
