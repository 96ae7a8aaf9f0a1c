/*
 * Serves the notification interface on a thread of the test process, with a GLib main context and
 * loop of its own. The constructor starts the thread, which connects to the bus, registers the
 * object and takes the name, then reports through a promise the constructor waits on. Calls reach
 * on_call on that thread. Notify calls are counted under the mutex and either answered at once or
 * parked in waiting until start_answering drains them. The destructor quits the loop and joins,
 * and serve then fails any call still parked.
 */
#include "tests/support/silent_notification_server.h"

#include <gio/gio.h>

#include <future>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace test_support {

namespace {

// Introspection data for the one interface registered; on_call answers the methods by name, and
// this server never emits the two signals it declares.
const char* const interface_xml =
    "<node>"
    " <interface name='org.freedesktop.Notifications'>"
    "  <method name='GetServerInformation'>"
    "   <arg direction='out' type='s'/><arg direction='out' type='s'/>"
    "   <arg direction='out' type='s'/><arg direction='out' type='s'/>"
    "  </method>"
    "  <method name='GetCapabilities'><arg direction='out' type='as'/></method>"
    "  <method name='Notify'>"
    "   <arg direction='in' type='s'/><arg direction='in' type='u'/><arg direction='in' type='s'/>"
    "   <arg direction='in' type='s'/><arg direction='in' type='s'/><arg direction='in' type='as'/>"
    "   <arg direction='in' type='a{sv}'/><arg direction='in' type='i'/>"
    "   <arg direction='out' type='u'/>"
    "  </method>"
    "  <method name='CloseNotification'><arg direction='in' type='u'/></method>"
    "  <signal name='NotificationClosed'><arg type='u'/><arg type='u'/></signal>"
    "  <signal name='ActionInvoked'><arg type='u'/><arg type='s'/></signal>"
    " </interface>"
    "</node>";

}  // namespace

struct silent_notification_server::state {
    // Made here but freed by hand in the constructor's failure path or the destructor, as state
    // has no destructor; serve makes this context its thread default so the connection's callbacks
    // run on the server thread.
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);

    mutable std::mutex mutex;
    int calls = 0;
    bool answering = false;
    std::uint32_t last_id = 0;
    std::vector<GDBusMethodInvocation*> waiting;

    // On the server's thread.
    void answer(GDBusMethodInvocation* invocation) {
        // Ids run 1, 2, 3 in answer order; every caller holds mutex, which guards last_id.
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++last_id));
    }

    static void on_call(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* /*path*/,
                        const gchar* /*interface*/, const gchar* method, GVariant* /*parameters*/,
                        GDBusMethodInvocation* invocation, gpointer data) {
        auto* server = static_cast<state*>(data);
        const std::string name = method;
        if (name == "GetServerInformation") {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(ssss)", "silent", "tests", "1.0", "1.2"));
        } else if (name == "GetCapabilities") {
            const gchar* capabilities[] = {"body", "actions", nullptr};
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(^as)", capabilities));
        } else if (name == "Notify") {
            std::lock_guard lock(server->mutex);
            ++server->calls;
            if (server->answering) {
                server->answer(invocation);
            } else {
                server->waiting.push_back(invocation);
            }
        } else {
            // A null value sends an empty reply, which suits CloseNotification and any other
            // method without out arguments.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }

    // Connects, takes the name and serves until the loop is quit.
    void serve(const std::string& address, std::promise<std::string>& started) {
        g_main_context_push_thread_default(context);
        GError* error = nullptr;
        // Connects as a client of a message bus and sends its Hello, so the connection can own
        // names; a failure leaves connection null and fills error.
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
        guint registration = 0;
        if (connection != nullptr) {
            const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
            // The xml holds one interface, hence interfaces[0]; this state is the user data
            // on_call casts back.
            registration = g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                                             node->interfaces[0], &vtable, this, nullptr, &error);
        }
        GVariant* owner = nullptr;
        if (registration != 0) {
            // DO_NOT_QUEUE: the name now, or a failure.
            owner = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.Notifications", 4U),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        }
        // Stays 0 when the connection, the registration or the RequestName call failed, so each of
        // those goes to the failure branch below.
        guint32 reply = 0;
        if (owner != nullptr) {
            g_variant_get(owner, "(u)", &reply);
            g_variant_unref(owner);
        }
        if (reply == 1) {
            // Reported from inside the loop, so that a quit right after it is not lost.
            GSource* running = g_idle_source_new();
            g_source_set_callback(
                running,
                [](gpointer promise) -> gboolean {
                    static_cast<std::promise<std::string>*>(promise)->set_value("");
                    return G_SOURCE_REMOVE;
                },
                &started, nullptr);
            g_source_attach(running, context);
            g_source_unref(running);
            g_main_loop_run(loop);
        } else {
            // error->message is copied into the string here, before g_clear_error frees it.
            started.set_value(error != nullptr ? error->message : "the name is taken");
        }
        g_clear_error(&error);
        {
            std::lock_guard lock(mutex);
            // Reached after the loop ends, or at once on failure: parked callers get a D-Bus error
            // rather than no reply.
            for (GDBusMethodInvocation* invocation : waiting) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                           "the server is gone");
            }
            waiting.clear();
        }
        if (registration != 0) {
            g_dbus_connection_unregister_object(connection, registration);
        }
        if (connection != nullptr) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(context);
    }
};

silent_notification_server::silent_notification_server(const std::string& bus_address) : state_(new state()) {
    std::promise<std::string> started;
    auto outcome = started.get_future();
    // started is this constructor's local; the lambda may hold a reference to it because
    // outcome.get blocks until serve has set it, and serve never touches it afterwards.
    thread_ = std::thread([this, bus_address, &started] { state_->serve(bus_address, started); });
    const std::string failure = outcome.get();
    // An empty string means success. On failure the thread never entered the loop, so the join
    // waits only for serve's cleanup, and the state is freed here because a throwing constructor
    // gets no destructor call.
    if (!failure.empty()) {
        thread_.join();
        g_main_loop_unref(state_->loop);
        g_main_context_unref(state_->context);
        delete state_;
        throw std::runtime_error("the silent notification server did not start: " + failure);
    }
}

silent_notification_server::~silent_notification_server() {
    // The loop is known to be running here, since the constructor returned only after the idle
    // callback fired inside it, so this quit is not lost.
    g_main_loop_quit(state_->loop);
    thread_.join();
    g_main_loop_unref(state_->loop);
    g_main_context_unref(state_->context);
    delete state_;
}

int silent_notification_server::notify_calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

void silent_notification_server::start_answering() {
    struct request {
        state* server;
        std::promise<void> done;
    } answer_all{state_, {}};
    auto done = answer_all.done.get_future();
    // Hands the job to the server's context, so the flag change and the replies happen on the
    // server thread, in turn with on_call; answer_all lives on this stack until done.wait returns.
    g_main_context_invoke(
        state_->context,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<request*>(data);
            {
                std::lock_guard lock(job->server->mutex);
                // Flag first, then the backlog under the same lock: waiting is answered in arrival
                // order from id 1, and later Notify calls go straight to answer.
                job->server->answering = true;
                for (GDBusMethodInvocation* invocation : job->server->waiting) {
                    job->server->answer(invocation);
                }
                job->server->waiting.clear();
            }
            job->done.set_value();
            return G_SOURCE_REMOVE;
        },
        &answer_all);
    done.wait();
}

}  // namespace test_support
