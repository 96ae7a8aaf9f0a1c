/*
 * Asks glibc to hand freed heap memory back to the system.
 */
#include "platform/freed_memory.h"

#include <malloc.h>

namespace issue_reporter::platform {

void return_freed_memory() {
    malloc_trim(0);
}

}  // namespace issue_reporter::platform
