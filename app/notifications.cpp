#include "app/notifications.h"

#include "app/application.h"
#include "app/custom_handler.h"
#include "platform/toast_notifications.h"
#include "platform/wide_console.h"

#include <iostream>
#include <memory>

// The capture notification. Every step that talks to the session bus runs on the kit's own thread,
// so a bus or notification server that hangs never holds the window; the failure texts are written
// from there, in the order of the steps. Each text goes out in one insertion, so that it is not
// split by a line that the main thread writes meanwhile.

namespace issue_reporter {

namespace {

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

void set_up_kit_and_show_capture_notification() {
    platform::toast_kit& kit = platform::toast_kit::instance();
    if (!kit.is_compatible()) {
        std::cerr << "Error, your system is not supported!\n";
    }
    kit.set_app_name("Lumivane Issue Reporter");
    kit.set_app_user_model_id("WinToast Console Example");
    if (!kit.initialize()) {
        std::cerr << "Error, your system is not compatible!\n";
    }
    if (!show_capture_notification(false)) {
        std::cerr << "Could not launch your toast notification!";
    }
}

}  // namespace

void application::init_toast() {
    // The handlers write wide text to the standard output that the rest of the program writes narrow.
    platform::share_standard_output_with_wide_stream();

    if (!platform::toast_kit::instance().post(set_up_kit_and_show_capture_notification)) {
        // Without the kit's thread nothing can be set up or shown.
        std::cerr << "Error, your system is not compatible!\n";
        std::cerr << "Could not launch your toast notification!";
    }
}

void show_second_start_notification() {
    const bool posted = platform::toast_kit::instance().post([] {
        if (!show_capture_notification(true)) {
            std::cerr << "Could not launch toast notification.";
        }
    });
    if (!posted) {
        std::cerr << "Could not launch toast notification.";
    }
}

}  // namespace issue_reporter
