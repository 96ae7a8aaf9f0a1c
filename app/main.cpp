#include "app/application.h"
#include "app/window_size.h"

#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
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
        return 1;
    }
    return 0;
}
