#pragma once

#include <thread>

namespace issue_reporter::platform {

// Names a thread of ours where the system shows threads (ps -L, top -H, a debugger), so that it can
// be told from the others. Names longer than 15 characters are cut by some systems; a name that
// cannot be set is left out.
void name_thread(std::thread& thread, const char* name);

}  // namespace issue_reporter::platform
