#pragma once

#include "platform/toast_notifications.h"

namespace issue_reporter {

// The events of one shown capture notification, written to the wide console stream. Runs on the
// notification kit's thread and touches nothing but std::wcout.
class custom_handler : public platform::toast_handler {
public:
    void toast_activated(int action_index) const override;
    void toast_activated() const override;
    void toast_dismissed(platform::toast_dismissal_reason reason) const override;
    void toast_failed() const override;
};

}  // namespace issue_reporter
