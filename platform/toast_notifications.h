#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace issue_reporter::platform {

// Stands in for WinToast, the toast-notification kit, over libnotify and the session bus. Texts are
// UTF-8.

// How long the kit waits for any one call to the session bus: reaching the bus, asking the
// notification server, showing a notification. A bus or server that takes longer counts as none.
inline constexpr std::chrono::milliseconds toast_bus_call_limit{2000};

// Why a shown notification went away. Values outside these three can arrive too.
enum class toast_dismissal_reason : std::int32_t {
    user_canceled = 0,
    application_hidden = 1,
    timed_out = 2,
};

// Receives the events of one shown notification, on the kit's own event thread.
class toast_handler {
public:
    virtual ~toast_handler() = default;
    virtual void toast_activated(int action_index) const = 0;
    virtual void toast_activated() const = 0;
    virtual void toast_dismissed(toast_dismissal_reason reason) const = 0;
    virtual void toast_failed() const = 0;
};

enum class toast_template_type : std::int32_t {
    text_two_lines = 5,  // first line bold, second line regular
};

enum class toast_text_field : std::int32_t {
    first_line = 0,
    second_line = 1,
};

enum class toast_audio_option : std::int32_t {
    default_sound = 0,
    silent = 1,
};

// What one notification shows.
class toast_template {
public:
    explicit toast_template(toast_template_type type) : type_(type) {}

    void set_text_field(const std::string& text, toast_text_field field);
    void set_audio_option(toast_audio_option option) { audio_ = option; }
    void set_attribution_text(const std::string& text) { attribution_ = text; }
    // Milliseconds until the notification goes away on its own; 0 leaves it to the desktop.
    void set_expiration(std::int64_t milliseconds) { expiration_ = milliseconds; }

    toast_template_type type() const { return type_; }
    const std::string& first_line() const { return first_line_; }
    const std::string& second_line() const { return second_line_; }
    toast_audio_option audio_option() const { return audio_; }
    const std::string& attribution_text() const { return attribution_; }
    std::int64_t expiration() const { return expiration_; }

private:
    toast_template_type type_;
    std::string first_line_;
    std::string second_line_;
    toast_audio_option audio_ = toast_audio_option::default_sound;
    std::string attribution_;
    std::int64_t expiration_ = 0;
};

// The process-wide kit: set up once, then shows notifications. Its operations wait for the bus,
// each at most toast_bus_call_limit; they may be called from any thread but the frame loop's, which
// hands them to the kit's own thread with post. A call that overran leaves the kit busy until the bus
// has answered it or given up: meanwhile every call fails at once, and what the late answer brings
// is dropped.
class toast_kit {
public:
    // Lives until the process ends, which never waits for a call to the bus that is still running.
    static toast_kit& instance();

    // Runs the work on the kit's own thread, after the work posted before it, and returns at once.
    // False when that thread could not be started; the work is then dropped.
    bool post(std::function<void()> work);

    // Whether a session bus can be reached. No bus is ever started for the question.
    bool is_compatible() const;
    void set_app_name(const std::string& name);
    // Kept as the notifications' identity; the desktop shows the application name.
    void set_app_user_model_id(const std::string& id);
    // True when a notification server answers; notifications can be shown from now on.
    bool initialize();
    // Shows the notification. Its id (non-negative), or -1 when it could not be shown; the kit owns
    // the handler from here on and drops it when the notification's events are over.
    std::int64_t show_toast(const toast_template& toast, std::unique_ptr<toast_handler> handler);

    toast_kit(const toast_kit&) = delete;
    toast_kit& operator=(const toast_kit&) = delete;

private:
    toast_kit();
    ~toast_kit() = delete;
    struct state;
    state* const state_;
};

}  // namespace issue_reporter::platform
