#include "platform/toast_notifications.h"

#include <gio/gio.h>
#include <libnotify/notify.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <thread>

namespace issue_reporter::platform {

namespace {

// The session bus's address, from the environment or the per-user bus socket. Never "autolaunch":
// asking must not start a bus.
std::string session_bus_address() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return address;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') {
        const std::string bus = std::string(runtime) + "/bus";
        struct stat status {};
        if (stat(bus.c_str(), &status) == 0 && S_ISSOCK(status.st_mode)) {
            return "unix:path=" + bus;
        }
    }
    return {};
}

// One shown notification and the handler of its events.
struct shown_toast {
    NotifyNotification* notification = nullptr;
    std::unique_ptr<toast_handler> handler;
    bool activated = false;
};

void on_default_action(NotifyNotification* /*notification*/, char* /*action*/, gpointer data) {
    auto* toast = static_cast<shown_toast*>(data);
    toast->activated = true;
    toast->handler->toast_activated();
}

// The server's close reasons (1 expired, 2 dismissed, 3 closed by the program) as the handler's.
toast_dismissal_reason dismissal_reason(gint closed_reason) {
    switch (closed_reason) {
        case 1: return toast_dismissal_reason::timed_out;
        case 2: return toast_dismissal_reason::user_canceled;
        case 3: return toast_dismissal_reason::application_hidden;
        default: return static_cast<toast_dismissal_reason>(3);
    }
}

void on_closed(NotifyNotification* notification, gpointer data) {
    auto* toast = static_cast<shown_toast*>(data);
    // A click closes the notification too; the click was its answer, as on the desktop it stands in for.
    if (!toast->activated) {
        toast->handler->toast_dismissed(dismissal_reason(notify_notification_get_closed_reason(notification)));
    }
    g_signal_handlers_disconnect_by_data(notification, data);
    g_object_unref(notification);
    delete toast;
}

}  // namespace

void toast_template::set_text_field(const std::string& text, toast_text_field field) {
    if (field == toast_text_field::first_line) {
        first_line_ = text;
    } else if (field == toast_text_field::second_line) {
        second_line_ = text;
    }
}

// libnotify is used from one thread only: the kit's own, which also runs the GLib main loop on
// which the notifications' signals arrive.
struct toast_kit::state {
    std::string app_name;
    std::string app_user_model_id;
    bool initialized = false;
    GDBusConnection* bus = nullptr;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;

    void start_thread() {
        if (thread.joinable()) {
            return;
        }
        context = g_main_context_new();
        loop = g_main_loop_new(context, FALSE);
        std::promise<void> running;
        auto started = running.get_future();
        thread = std::thread([this, &running] {
            g_main_context_push_thread_default(context);
            running.set_value();
            g_main_loop_run(loop);
            g_main_context_pop_thread_default(context);
        });
        started.wait();
    }

    // Runs the work on the kit's thread and waits for it.
    void run_on_thread(std::function<void()> work) {
        struct job {
            std::function<void()> work;
            std::promise<void> done;
        } task{std::move(work), {}};
        auto done = task.done.get_future();
        g_main_context_invoke(
            context,
            [](gpointer data) -> gboolean {
                auto* queued = static_cast<job*>(data);
                queued->work();
                queued->done.set_value();
                return G_SOURCE_REMOVE;
            },
            &task);
        done.wait();
    }
};

toast_kit& toast_kit::instance() {
    static toast_kit kit;
    return kit;
}

toast_kit::toast_kit() : state_(std::make_unique<state>()) {}

toast_kit::~toast_kit() {
    if (state_->thread.joinable()) {
        g_main_loop_quit(state_->loop);
        state_->thread.join();
        g_main_loop_unref(state_->loop);
        g_main_context_unref(state_->context);
    }
    if (state_->bus != nullptr) {
        g_object_unref(state_->bus);
    }
}

bool toast_kit::is_compatible() const {
    const std::string address = session_bus_address();
    if (address.empty()) {
        return false;
    }
    GError* error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) {
        g_clear_error(&error);
        return false;
    }
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    return true;
}

void toast_kit::set_app_name(const std::string& name) {
    state_->app_name = name;
}

void toast_kit::set_app_user_model_id(const std::string& id) {
    state_->app_user_model_id = id;
}

bool toast_kit::initialize() {
    // Without a bus GLib would try to launch one; there is nothing to talk to.
    if (session_bus_address().empty()) {
        return false;
    }
    try {
        state_->start_thread();
    } catch (const std::system_error&) {
        return false;  // no thread to run the kit on
    }
    bool answered = false;
    state_->run_on_thread([this, &answered] {
        if (!notify_is_initted() && !notify_init(state_->app_name.c_str())) {
            return;
        }
        notify_set_app_name(state_->app_name.c_str());
        // GLib ends the process when the session bus goes away; losing notifications must not.
        // The reference is kept: GLib drops its shared connection with the last one.
        if (state_->bus == nullptr) {
            state_->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        }
        if (state_->bus != nullptr) {
            g_dbus_connection_set_exit_on_close(state_->bus, FALSE);
        }
        char* name = nullptr;
        answered = notify_get_server_info(&name, nullptr, nullptr, nullptr) != FALSE;
        g_free(name);
    });
    state_->initialized = answered;
    return answered;
}

std::int64_t toast_kit::show_toast(const toast_template& toast, std::unique_ptr<toast_handler> handler) {
    if (!state_->initialized) {
        return -1;
    }
    std::int64_t id = -1;
    state_->run_on_thread([&] {
        const std::string& body = toast.second_line();
        NotifyNotification* notification = notify_notification_new(
            toast.first_line().c_str(), body.empty() ? nullptr : body.c_str(), nullptr);
        if (toast.expiration() > 0) {
            notify_notification_set_timeout(notification, static_cast<gint>(toast.expiration()));
        }
        if (toast.audio_option() == toast_audio_option::silent) {
            notify_notification_set_hint(notification, "suppress-sound", g_variant_new_boolean(TRUE));
        }
        auto* shown = new shown_toast{notification, std::move(handler), false};
        // "default" is the click on the notification itself, not a button.
        notify_notification_add_action(notification, "default", "Open", on_default_action, shown, nullptr);
        g_signal_connect(notification, "closed", G_CALLBACK(on_closed), shown);

        GError* error = nullptr;
        if (!notify_notification_show(notification, &error)) {
            g_clear_error(&error);
            g_signal_handlers_disconnect_by_data(notification, shown);
            g_object_unref(notification);
            delete shown;
            return;
        }
        gint server_id = 0;
        g_object_get(notification, "id", &server_id, nullptr);
        id = server_id;
    });
    return id;
}

}  // namespace issue_reporter::platform
