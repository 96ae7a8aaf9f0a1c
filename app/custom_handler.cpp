#include "app/custom_handler.h"

#include <iostream>

namespace issue_reporter {

void custom_handler::toast_activated(int action_index) const {
    std::wcout << L"The user clicked on action #" << action_index << std::endl;
}

void custom_handler::toast_activated() const {
    std::wcout << L"The user clicked in this toast" << std::endl;
}

void custom_handler::toast_dismissed(platform::toast_dismissal_reason reason) const {
    switch (reason) {
        case platform::toast_dismissal_reason::user_canceled:
            std::wcout << L"The user dismissed this toast" << std::endl;
            break;
        case platform::toast_dismissal_reason::application_hidden:
            std::wcout << L"The application hid the toast using ToastNotifier.hide()" << std::endl;
            break;
        case platform::toast_dismissal_reason::timed_out:
            std::wcout << L"The toast has timed out" << std::endl;
            break;
        default:
            std::wcout << L"Toast not activated" << std::endl;
            break;
    }
}

void custom_handler::toast_failed() const {
    std::wcout << L"Error showing current toast" << std::endl;
}

}  // namespace issue_reporter
