#include "platform/toast_notifications.h"

#include <gio/gio.h>
#include <libnotify/notify.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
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

// Lets go of a notification without passing on any more of its events.
void forget(shown_toast* toast) {
    g_signal_handlers_disconnect_by_data(toast->notification, toast);
    g_object_unref(toast->notification);
    delete toast;
}

void on_closed(NotifyNotification* notification, gpointer data) {
    auto* toast = static_cast<shown_toast*>(data);
    // A click closes the notification too; the click was its answer, as on the desktop it stands in for.
    if (!toast->activated) {
        toast->handler->toast_dismissed(dismissal_reason(notify_notification_get_closed_reason(notification)));
    }
    forget(toast);
}

// How long a call that overran gets to end after it was cancelled.
constexpr std::chrono::milliseconds cancel_grace{100};

// One call to the bus, made on the bus thread while its caller waits for it.
struct bus_call {
    // The call; it stops early when the cancellable is cancelled, where GLib allows that.
    std::function<void(GCancellable*)> run;
    // Lets go of what the call brought back when its caller had stopped waiting for it.
    std::function<void()> drop_late;
    GCancellable* cancellable = g_cancellable_new();
    enum class outcome { pending, in_time, too_late } result = outcome::pending;

    bus_call() = default;
    bus_call(const bus_call&) = delete;
    bus_call& operator=(const bus_call&) = delete;
    ~bus_call() { g_object_unref(cancellable); }
};

}  // namespace

void toast_template::set_text_field(const std::string& text, toast_text_field field) {
    if (field == toast_text_field::first_line) {
        first_line_ = text;
    } else if (field == toast_text_field::second_line) {
        second_line_ = text;
    }
}

// Two threads of its own keep the kit off its callers' threads. The work thread runs what callers
// post; it makes the calls that wait. The bus thread is the only one that uses libnotify; it runs
// the GLib main loop on which the notifications' signals arrive, and the calls to the bus, each of
// which blocks it (libnotify waits up to D-Bus's 25 s and cannot be told otherwise). Whoever waits
// for a call gives up at the limit.
struct toast_kit::state {
    std::mutex mutex;
    std::condition_variable changed;

    std::deque<std::function<void()>> posted;
    std::thread work_thread;

    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread bus_thread;
    // A call to the bus has been handed over and has not ended yet.
    bool bus_busy = false;

    // Written by the caller of set_app_name and initialize, which are called in turn.
    std::string app_name;
    std::string app_user_model_id;
    std::atomic<bool> initialized = false;

    // The bus thread's own.
    GDBusConnection* bus = nullptr;

    void run_posted() {
        std::unique_lock lock(mutex);
        while (true) {
            changed.wait(lock, [this] { return !posted.empty(); });
            std::function<void()> work = std::move(posted.front());
            posted.pop_front();
            lock.unlock();
            try {
                work();
            } catch (const std::exception&) {
                // A notification that could not be shown ends nothing else.
            }
            work = nullptr;
            lock.lock();
        }
    }

    // With the mutex held.
    bool start_bus_thread() {
        if (bus_thread.joinable()) {
            return true;
        }
        GMainContext* new_context = g_main_context_new();
        GMainLoop* new_loop = g_main_loop_new(new_context, FALSE);
        try {
            bus_thread = std::thread([new_context, new_loop] {
                g_main_context_push_thread_default(new_context);
                g_main_loop_run(new_loop);
                g_main_context_pop_thread_default(new_context);
            });
        } catch (const std::system_error&) {
            g_main_loop_unref(new_loop);
            g_main_context_unref(new_context);
            return false;
        }
        context = new_context;
        loop = new_loop;
        return true;
    }

    // Hands the call to the bus thread and waits for it, at most the limit. True when it ended in
    // time; false when it did not (its cancellable is then cancelled and whatever it brings back is
    // dropped), or when an earlier call is still running.
    bool call_on_bus(const std::shared_ptr<bus_call>& call) {
        std::unique_lock lock(mutex);
        if (bus_busy || !start_bus_thread()) {
            return false;
        }
        bus_busy = true;
        lock.unlock();
        struct handed_over {
            state* kit;
            std::shared_ptr<bus_call> call;
        };
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                const auto* job = static_cast<handed_over*>(data);
                job->kit->finish(*job->call);
                return G_SOURCE_REMOVE;
            },
            new handed_over{this, call}, [](gpointer data) { delete static_cast<handed_over*>(data); });
        lock.lock();
        if (changed.wait_for(lock, toast_bus_call_limit, [&] { return call->result != bus_call::outcome::pending; })) {
            return true;
        }
        call->result = bus_call::outcome::too_late;
        lock.unlock();
        g_cancellable_cancel(call->cancellable);
        // A call that heeds its cancellable ends at once; waiting for that keeps the kit free for the
        // next call. One that does not (libnotify's) leaves it busy.
        lock.lock();
        changed.wait_for(lock, cancel_grace, [this] { return !bus_busy; });
        return false;
    }

    // On the bus thread.
    void finish(bus_call& call) {
        call.run(call.cancellable);
        bool in_time = false;
        {
            std::lock_guard lock(mutex);
            in_time = call.result == bus_call::outcome::pending;
            if (in_time) {
                call.result = bus_call::outcome::in_time;
            }
            // The next call can only run after this one on this thread.
            bus_busy = false;
        }
        changed.notify_all();
        if (!in_time && call.drop_late) {
            call.drop_late();
        }
    }
};

toast_kit& toast_kit::instance() {
    // Never destroyed: its threads may still wait for the bus when the process ends.
    static toast_kit* const kit = new toast_kit();
    return *kit;
}

toast_kit::toast_kit() : state_(new state()) {}

bool toast_kit::post(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->work_thread.joinable()) {
            try {
                state_->work_thread = std::thread([kit = state_] { kit->run_posted(); });
            } catch (const std::system_error&) {
                return false;
            }
        }
        state_->posted.push_back(std::move(work));
    }
    state_->changed.notify_all();
    return true;
}

bool toast_kit::is_compatible() const {
    const std::string address = session_bus_address();
    if (address.empty()) {
        return false;
    }
    auto reached = std::make_shared<bool>(false);
    auto call = std::make_shared<bus_call>();
    call->run = [address, reached](GCancellable* cancellable) {
        GError* error = nullptr;
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable, &error);
        if (connection == nullptr) {
            g_clear_error(&error);
            return;
        }
        *reached = true;
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    };
    return state_->call_on_bus(call) && *reached;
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
    auto answered = std::make_shared<bool>(false);
    auto call = std::make_shared<bus_call>();
    call->run = [kit = state_, name = state_->app_name, answered](GCancellable* cancellable) {
        // The shared connection, which libnotify then uses too, is made here where its handshake
        // can be cut short.
        if (kit->bus == nullptr) {
            kit->bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancellable, nullptr);
            if (kit->bus == nullptr) {
                return;
            }
            // GLib ends the process when the session bus goes away; losing notifications must not.
            // The reference is kept: GLib drops its shared connection with the last one.
            g_dbus_connection_set_exit_on_close(kit->bus, FALSE);
        }
        if (!notify_is_initted() && !notify_init(name.c_str())) {
            return;
        }
        notify_set_app_name(name.c_str());
        char* server = nullptr;
        *answered = notify_get_server_info(&server, nullptr, nullptr, nullptr) != FALSE;
        g_free(server);
    };
    state_->initialized = state_->call_on_bus(call) && *answered;
    return state_->initialized;
}

std::int64_t toast_kit::show_toast(const toast_template& toast, std::unique_ptr<toast_handler> handler) {
    if (!state_->initialized) {
        return -1;
    }
    struct showing {
        std::string title;
        std::string body;
        std::int64_t expiration;
        bool silent;
        std::unique_ptr<toast_handler> handler;
        shown_toast* shown = nullptr;
        std::int64_t id = -1;
    };
    auto request = std::make_shared<showing>(showing{toast.first_line(), toast.second_line(), toast.expiration(),
                                                     toast.audio_option() == toast_audio_option::silent,
                                                     std::move(handler)});
    auto call = std::make_shared<bus_call>();
    call->run = [request](GCancellable* /*cancellable*/) {
        NotifyNotification* notification = notify_notification_new(
            request->title.c_str(), request->body.empty() ? nullptr : request->body.c_str(), nullptr);
        if (request->expiration > 0) {
            notify_notification_set_timeout(notification, static_cast<gint>(request->expiration));
        }
        if (request->silent) {
            notify_notification_set_hint(notification, "suppress-sound", g_variant_new_boolean(TRUE));
        }
        auto* shown = new shown_toast{notification, std::move(request->handler), false};
        // "default" is the click on the notification itself, not a button.
        notify_notification_add_action(notification, "default", "Open", on_default_action, shown, nullptr);
        g_signal_connect(notification, "closed", G_CALLBACK(on_closed), shown);

        GError* error = nullptr;
        if (!notify_notification_show(notification, &error)) {
            g_clear_error(&error);
            forget(shown);
            return;
        }
        gint server_id = 0;
        g_object_get(notification, "id", &server_id, nullptr);
        request->shown = shown;
        request->id = server_id;
    };
    // Shown after all, but reported as not shown: its events would answer nothing.
    call->drop_late = [request] {
        if (request->shown != nullptr) {
            forget(request->shown);
            request->shown = nullptr;
        }
    };
    return state_->call_on_bus(call) ? request->id : -1;
}

}  // namespace issue_reporter::platform
