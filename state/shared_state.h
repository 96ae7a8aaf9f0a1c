#pragma once

#include "state/records.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace issue_reporter {

// The state that the pages, the attachment list and the send worker share. One instance of each
// value exists for the whole run.
//
// Lock rule: every value marked shared is read and written, on either thread, only while that
// thread holds state_mutex. The worker never holds it across an HTTP transfer; refresh_attachments
// and the image editor page take it themselves; no thread takes it twice.

inline constexpr const char* initial_status_hint = "Press SEND to send an issue.";

extern std::string issue_title;                  // shared
extern std::string issue_description;            // shared
extern std::uint32_t issue_type;                 // shared: 0 "Feedback", 1 "Bug"
extern std::string status_hint;                  // shared
extern bool hint_is_error;                       // shared: the worker reports failures as errors too
extern float send_progress;                      // shared: 0.0 to 1.0
extern std::uint32_t sending;                    // shared: 1 while a send runs
extern std::string issue_id;                     // shared
extern std::string web_issue_url;                // shared
extern std::vector<attachment_item> attachments;  // shared
extern std::vector<std::string> capture_dates;   // shared: distinct display dates, newest first
extern std::int32_t selected_item;               // shared: index into attachments, -1 for none
extern bool annotation_editor_on;                // shared
extern bool has_processing_item;                 // shared
extern std::mutex state_mutex;
extern std::thread send_thread;                  // UI thread only; never left joinable

}  // namespace issue_reporter
