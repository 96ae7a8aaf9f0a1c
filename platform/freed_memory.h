#pragma once

namespace issue_reporter::platform {

// Gives the memory that the process has freed back to the system. The C library keeps freed blocks
// for later allocations, and its heap shrinks only from the top: large buffers freed between others
// still in use (a released picture between pictures still shown) would stay resident. Stands in for
// the C library's trim of its heap.
void return_freed_memory();

}  // namespace issue_reporter::platform
