#pragma once

namespace test_support {

// Puts every shared UI value back to what it holds when the program starts (empty lists, no
// selection, the first hint, page values aside), so each test starts as the program does.
void reset_shared_state();

}  // namespace test_support
