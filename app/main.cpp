#include "app/application.h"
#include "app/window_size.h"

#include <clocale>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

// The loop lets a send end before the window closes, but a failure may end the program during one.
// A send worker still running uses the window controller and the shared state until it ends. The
// program does not wait for it: the process then ends at once, without tearing down what the worker
// may still touch.
void end_now_if_a_send_runs(issue_reporter::application& app, int exit_code) {
    if (app.ui->send_running()) {
        std::cout.flush();
        std::wcout.flush();
        std::cerr.flush();
        std::_Exit(exit_code);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The HTTP library reads a host beyond ASCII in the character set of the locale, which the
    // windowing library takes from the environment when it starts. Taken from the start, so that the
    // base URL is checked at start as the transfers will read it.
    std::setlocale(LC_CTYPE, "");
    issue_reporter::application app(argc, argv);
    try {
        if (app.signal_existing_instance()) {
            return 0;
        }
        app.init(issue_reporter::window_width, issue_reporter::window_height);
        app.run();
        app.shutdown();
    } catch (const std::exception& error) {
        const std::string text = error.what();
        if (!text.empty()) {
            std::cerr << text << "\n";
        }
        end_now_if_a_send_runs(app, 1);
        return 1;
    }
    end_now_if_a_send_runs(app, 0);
    return 0;
}
