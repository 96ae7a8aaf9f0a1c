/*
 * Tests the process-wide toast_kit against session buses that the support helpers start: none at
 * all, one without a notification server, one with a real server, one that never answers the
 * handshake, and one whose server holds Notify unanswered. Each test points the environment at its
 * bus, sets the kit's names, then checks is_compatible, initialize and show_toast. A negative
 * show_toast result means the notification was not shown. A recording_handler logs each event into
 * a heard record and flags the record when the kit destroys the handler, which is how the tests
 * see the kit let go of a notification.
 */
#include "platform/toast_notifications.h"

#include "tests/support/hung_bus.h"
#include "tests/support/notification_session.h"
#include "tests/support/silent_notification_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

// The kit is process-wide and is set up once; ctest runs every test in a process of its own.

namespace {

using namespace issue_reporter::platform;
using namespace std::chrono_literals;
using std::chrono::steady_clock;

// A kit call that waits for a bus which does not answer gives up at the limit; this bound leaves a
// busy machine some room and still tells it from the 25 s that D-Bus waits.
constexpr auto waits_at_most = 3s;

// What a handler heard, and on which thread.
struct heard {
    // Guards events and thread, which the kit's thread writes while the test thread reads them
    // through all().
    std::mutex mutex;
    std::vector<std::string> events;
    std::thread::id thread;
    // Atomic, so tests can poll it from their own thread without the mutex; the handler's
    // destructor sets it.
    std::atomic<bool> destroyed = false;

    void add(const std::string& event) {
        std::lock_guard lock(mutex);
        events.push_back(event);
        // Only the thread of the latest event is kept; a test compares it with its own thread's
        // id.
        thread = std::this_thread::get_id();
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return events;
    }
};

class recording_handler : public toast_handler {
public:
    explicit recording_handler(heard& log) : log_(log) {}
    ~recording_handler() override { log_.destroyed = true; }
    // Each event is logged as a fixed word plus its number, so a whole history can be compared
    // with a vector of strings.
    void toast_activated(int action_index) const override { log_.add("action " + std::to_string(action_index)); }
    void toast_activated() const override { log_.add("activated"); }
    void toast_dismissed(toast_dismissal_reason reason) const override {
        // The reason is logged as its integer value: the tests expect 0 for a user close, 1 for a
        // program close and 2 for expiry.
        log_.add("dismissed " + std::to_string(static_cast<int>(reason)));
    }
    void toast_failed() const override { log_.add("failed"); }

private:
    heard& log_;
};

toast_template capture_toast() {
    toast_template toast(toast_template_type::text_two_lines);
    toast.set_text_field("Screenshot has been captured", toast_text_field::first_line);
    toast.set_text_field("", toast_text_field::second_line);
    return toast;
}

// Points the process at the session's bus only.
void use_bus(const std::string& address) {
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
}

// Returns the singleton with its app name and id set, which every test needs before it calls the
// kit.
toast_kit& set_up_kit() {
    toast_kit& kit = toast_kit::instance();
    kit.set_app_name("Lumivane Issue Reporter");
    kit.set_app_user_model_id("WinToast Console Example");
    return kit;
}

TEST(toast_kit, without_a_bus_nothing_is_compatible_or_shown_and_no_bus_is_started) {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    test_support::temp_folder runtime;
    // An empty runtime folder leaves no default bus to fall back on. The last check shows that the
    // kit did not start a bus and publish its address.
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    toast_kit& kit = set_up_kit();
    EXPECT_FALSE(kit.is_compatible());
    EXPECT_FALSE(kit.initialize());
    heard log;
    EXPECT_LT(kit.show_toast(capture_toast(), std::make_unique<recording_handler>(log)), 0);
    EXPECT_TRUE(log.destroyed) << "the kit drops the handler of a notification it could not show";
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
}

TEST(toast_kit, a_bus_without_a_notification_server_is_compatible_but_cannot_show) {
    test_support::notification_session session(false);
    use_bus(session.address());
    toast_kit& kit = set_up_kit();
    EXPECT_TRUE(kit.is_compatible());
    EXPECT_FALSE(kit.initialize());
    heard log;
    EXPECT_LT(kit.show_toast(capture_toast(), std::make_unique<recording_handler>(log)), 0);
    EXPECT_TRUE(log.destroyed);
}

TEST(toast_kit, shows_the_two_lines_under_the_app_name_and_reports_how_each_one_went_away) {
    test_support::notification_session session;
    use_bus(session.address());
    toast_kit& kit = set_up_kit();
    ASSERT_TRUE(kit.is_compatible());
    ASSERT_TRUE(kit.initialize());

    heard closed_by_user;
    heard closed_by_program;
    const auto first = kit.show_toast(capture_toast(), std::make_unique<recording_handler>(closed_by_user));
    ASSERT_GE(first, 0);
    const auto second = kit.show_toast(capture_toast(), std::make_unique<recording_handler>(closed_by_program));
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second) << "a second notification does not replace the first";
    EXPECT_EQ(session.notify_calls(), 2);
    const std::string log = session.log();
    EXPECT_NE(log.find("string \"Lumivane Issue Reporter\""), std::string::npos) << log;
    EXPECT_NE(log.find("string \"Screenshot has been captured\""), std::string::npos) << log;

    // CloseNotification is a program hiding its notification; dunstctl then closes the one left,
    // as the user would.
    ASSERT_EQ(session.close_notification(static_cast<std::uint32_t>(second)).exit_code, 0);
    // Waiting for the second handler to go first keeps the two closes apart, so each handler's
    // single event can be checked.
    ASSERT_TRUE(test_support::wait_until([&] { return closed_by_program.destroyed.load(); }));
    ASSERT_EQ(session.control({"close"}).exit_code, 0);
    const bool both = test_support::wait_until([&] { return closed_by_user.destroyed && closed_by_program.destroyed; }, std::chrono::seconds(3));
    ASSERT_TRUE(both) << session.log();
    EXPECT_EQ(closed_by_user.all(), std::vector<std::string>{"dismissed 0"});
    EXPECT_EQ(closed_by_program.all(), std::vector<std::string>{"dismissed 1"});
    EXPECT_NE(closed_by_user.thread, std::this_thread::get_id()) << "events come on the kit's own thread";
}

TEST(toast_kit, a_click_is_an_activation_and_not_a_dismissal) {
    test_support::notification_session session;
    use_bus(session.address());
    toast_kit& kit = set_up_kit();
    ASSERT_TRUE(kit.initialize());
    heard log;
    ASSERT_GE(kit.show_toast(capture_toast(), std::make_unique<recording_handler>(log)), 0);
    // Stands for the user clicking the shown notification.
    ASSERT_EQ(session.control({"action"}).exit_code, 0);
    ASSERT_TRUE(test_support::wait_until([&] { return !log.all().empty(); }));
    // The server closes a clicked notification; that close is not passed on as a dismissal.
    session.control({"close-all"});
    // The result is not asserted, because the check below holds whether or not the handler has
    // already been released.
    test_support::wait_until([&] { return log.destroyed.load(); }, std::chrono::seconds(3));
    EXPECT_EQ(log.all(), std::vector<std::string>{"activated"});
}

TEST(toast_kit, a_notification_that_expires_has_timed_out) {
    // The session is made so that the notification expires on its own; the test never closes it.
    test_support::notification_session session(true, 1);
    use_bus(session.address());
    toast_kit& kit = set_up_kit();
    ASSERT_TRUE(kit.initialize());
    heard log;
    ASSERT_GE(kit.show_toast(capture_toast(), std::make_unique<recording_handler>(log)), 0);
    ASSERT_TRUE(test_support::wait_until([&] { return log.destroyed.load(); }));
    EXPECT_EQ(log.all(), std::vector<std::string>{"dismissed 2"});
}

// The bus takes the connection and never answers the handshake.
TEST(toast_kit, a_bus_that_never_answers_fails_each_call_within_the_limit) {
    test_support::hung_bus bus;
    use_bus(bus.address());
    toast_kit& kit = set_up_kit();

    auto started = steady_clock::now();
    EXPECT_FALSE(kit.is_compatible());
    // Each call is timed separately against waits_at_most, so a call that waited for the bus's
    // full default timeout fails here.
    EXPECT_LT(steady_clock::now() - started, waits_at_most);
    EXPECT_EQ(bus.connections(), 1);

    started = steady_clock::now();
    EXPECT_FALSE(kit.initialize());
    EXPECT_LT(steady_clock::now() - started, waits_at_most);
    EXPECT_EQ(bus.connections(), 2) << "the first handshake was cut short, so set-up could try again";

    heard log;
    started = steady_clock::now();
    EXPECT_LT(kit.show_toast(capture_toast(), std::make_unique<recording_handler>(log)), 0);
    // After set-up has failed, the show is refused within 100 ms, and the handler is still
    // destroyed.
    EXPECT_LT(steady_clock::now() - started, 100ms);
    EXPECT_TRUE(log.destroyed);
}

// The server knows its name but keeps Notify waiting: the show fails at the limit and the kit stays
// busy until the server answers after all; what that late answer brings is dropped.
TEST(toast_kit, a_show_that_overruns_fails_and_leaves_the_kit_busy_until_its_answer_comes) {
    test_support::notification_session session(false);
    test_support::silent_notification_server server(session.address());
    use_bus(session.address());
    toast_kit& kit = set_up_kit();
    ASSERT_TRUE(kit.initialize());

    heard late;
    auto started = steady_clock::now();
    // The failure comes at the limit rather than with a server answer, and the handler is kept for
    // the call that is still outstanding.
    EXPECT_LT(kit.show_toast(capture_toast(), std::make_unique<recording_handler>(late)), 0);
    EXPECT_LT(steady_clock::now() - started, waits_at_most);
    EXPECT_EQ(server.notify_calls(), 1);
    EXPECT_FALSE(late.destroyed) << "the call still runs";

    heard refused;
    started = steady_clock::now();
    EXPECT_LT(kit.show_toast(capture_toast(), std::make_unique<recording_handler>(refused)), 0);
    EXPECT_LT(steady_clock::now() - started, 100ms) << "a busy kit fails at once";
    EXPECT_TRUE(refused.destroyed);
    EXPECT_EQ(server.notify_calls(), 1) << "nothing more reached the server";

    // Notification 1 is shown after all; its handler goes without hearing anything.
    server.start_answering();
    ASSERT_TRUE(test_support::wait_until([&] { return late.destroyed.load(); }));
    EXPECT_EQ(late.all(), std::vector<std::string>{});

    heard shown;
    // Expecting 2 follows from the id 1 that the server gave to the late notification.
    EXPECT_EQ(kit.show_toast(capture_toast(), std::make_unique<recording_handler>(shown)), 2)
        << "free again once the late answer came";
    EXPECT_FALSE(shown.destroyed);
}

}  // namespace
