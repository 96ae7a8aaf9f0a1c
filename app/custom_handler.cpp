/*
 * Writes each event of a shown notification as one line on the wide console stream: a click on an
 * action with its index, a click in the toast, a dismissal by its reason, or a failure to show it.
 */
#include "app/custom_handler.h"

#include <iostream>
#include <string>

namespace issue_reporter {

namespace {

// One insertion per line, so that a line from this thread is not split by the main thread's output.
void write_line(const std::wstring& text) {
    // The flush sends the line out at once rather than when the buffer fills.
    std::wcout << (text + L'\n') << std::flush;
}

}  // namespace

void custom_handler::toast_activated(int action_index) const {
    // The index is written as given, in decimal, by std::to_wstring.
    write_line(L"The user clicked on action #" + std::to_wstring(action_index));
}

void custom_handler::toast_activated() const {
    write_line(L"The user clicked in this toast");
}

void custom_handler::toast_dismissed(platform::toast_dismissal_reason reason) const {
    switch (reason) {
        case platform::toast_dismissal_reason::user_canceled:
            write_line(L"The user dismissed this toast");
            break;
        case platform::toast_dismissal_reason::application_hidden:
            write_line(L"The application hid the toast using ToastNotifier.hide()");
            break;
        case platform::toast_dismissal_reason::timed_out:
            write_line(L"The toast has timed out");
            break;
        // Any dismissal reason other than the three named above gets this general line.
        default:
            write_line(L"Toast not activated");
            break;
    }
}

void custom_handler::toast_failed() const {
    write_line(L"Error showing current toast");
}

}  // namespace issue_reporter
