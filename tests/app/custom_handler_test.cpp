/*
 * Checks that each toast callback of custom_handler writes one fixed line to standard output, once
 * the wide console stream has been made to share it. Dismissal reasons outside the named values
 * fall back to the same default line.
 */
#include "app/custom_handler.h"

#include "platform/wide_console.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using issue_reporter::custom_handler;
using issue_reporter::platform::toast_dismissal_reason;

TEST(custom_handler, writes_each_event_as_one_line_on_the_wide_console_stream) {
    // Called before any capture, so that what the handler writes through the wide stream shows up
    // in the captured standard output.
    issue_reporter::platform::share_standard_output_with_wide_stream();
    const custom_handler handler;
    struct row {
        std::function<void()> event;
        const char* line;
    };
    const std::vector<row> rows = {
        {[&] { handler.toast_activated(3); }, "The user clicked on action #3\n"},
        {[&] { handler.toast_activated(); }, "The user clicked in this toast\n"},
        {[&] { handler.toast_dismissed(toast_dismissal_reason::user_canceled); }, "The user dismissed this toast\n"},
        {[&] { handler.toast_dismissed(toast_dismissal_reason::application_hidden); },
         "The application hid the toast using ToastNotifier.hide()\n"},
        {[&] { handler.toast_dismissed(toast_dismissal_reason::timed_out); }, "The toast has timed out\n"},
        {[&] { handler.toast_dismissed(static_cast<toast_dismissal_reason>(3)); }, "Toast not activated\n"},
        {[&] { handler.toast_dismissed(static_cast<toast_dismissal_reason>(-1)); }, "Toast not activated\n"},
        {[&] { handler.toast_failed(); }, "Error showing current toast\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        testing::internal::CaptureStdout();
        r.event();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), r.line);
    }
}

}  // namespace
