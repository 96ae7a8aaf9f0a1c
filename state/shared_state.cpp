/*
 * Defines the single instance of each shared value; status_hint starts at the initial prompt,
 * selected_item at -1 for none, and sending at 0.
 */
#include "state/shared_state.h"

namespace issue_reporter {

std::string issue_title;
std::string issue_description;
std::uint32_t issue_type = 0;
std::string status_hint = initial_status_hint;
bool hint_is_error = false;
float send_progress = 0.0F;
std::uint32_t sending = 0;
std::string issue_id;
std::string web_issue_url;
std::vector<attachment_item> attachments;
std::vector<std::string> capture_dates;
std::int32_t selected_item = -1;
bool annotation_editor_on = false;
bool has_processing_item = false;
std::mutex state_mutex;
std::thread send_thread;

}  // namespace issue_reporter
