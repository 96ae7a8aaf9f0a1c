#include "state/issue_window.h"

namespace issue_reporter {

issue_window::issue_window() : page(static_cast<std::uint32_t>(issue_page::edit_image)) {}

}  // namespace issue_reporter
