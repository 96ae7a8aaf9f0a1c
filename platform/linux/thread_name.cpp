/*
 * Gives a running std::thread a name through its native pthread handle.
 */
#include "platform/thread_name.h"

#include <pthread.h>

namespace issue_reporter::platform {

void name_thread(std::thread& thread, const char* name) {
    pthread_setname_np(thread.native_handle(), name);
}

}  // namespace issue_reporter::platform
