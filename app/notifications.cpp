#include "app/notifications.h"

#include "app/application.h"
#include "app/custom_handler.h"
#include "platform/toast_notifications.h"
#include "platform/wide_console.h"

#include <iostream>
#include <memory>

// The capture notification.

namespace issue_reporter {

bool show_capture_notification(bool for_second_start) {
    platform::toast_template toast(platform::toast_template_type::text_two_lines);
    toast.set_text_field("Screenshot has been captured", platform::toast_text_field::first_line);
    toast.set_text_field("", platform::toast_text_field::second_line);
    toast.set_audio_option(platform::toast_audio_option::default_sound);
    toast.set_attribution_text("");
    if (for_second_start) {
        toast.set_expiration(0);
    }
    return platform::toast_kit::instance().show_toast(toast, std::make_unique<custom_handler>()) >= 0;
}

void application::init_toast() {
    // The handlers write wide text to the standard output that the rest of the program writes narrow.
    platform::share_standard_output_with_wide_stream();

    platform::toast_kit& kit = platform::toast_kit::instance();
    if (!kit.is_compatible()) {
        std::cerr << "Error, your system is not supported!" << std::endl;
    }
    kit.set_app_name("Lumivane Issue Reporter");
    kit.set_app_user_model_id("WinToast Console Example");
    if (!kit.initialize()) {
        std::cerr << "Error, your system is not compatible!" << std::endl;
    }
    if (!show_capture_notification(false)) {
        std::cerr << "Could not launch your toast notification!";
    }
}

}  // namespace issue_reporter
