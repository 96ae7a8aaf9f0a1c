// Feeds arbitrary answers to the readers of the feedback service's answers, which must never throw
// or crash whatever the service sends, and to the console form of the create answer, which must
// keep a JSON answer JSON and leave no upload address with its query or user information.
#include "submission/console_redaction.h"
#include "submission/service_answers.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace issue_reporter;

namespace {

void read_everything(const std::string& answer, const std::string& key) {
    (void)read_json_int(answer, key);
    (void)read_json_string(answer, key);
    (void)read_json_array_field(answer, key, "upload_url");
    (void)read_json_array_field(answer, "files", key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);

    (void)read_json_int(input, "platform_id");
    (void)read_json_string(input, "id");
    (void)read_json_string(input, "game_id");
    const auto addresses = read_json_array_field(input, "files", "upload_url");
    const auto names = read_json_array_field(input, "files", "filepath");
    // Both lists come from the same array: when both are read, they pair up one to one.
    if (addresses && names && addresses->size() != names->size()) {
        std::abort();
    }

    const std::string shown = answer_for_console(input);
    if (addresses) {
        const auto shown_addresses = read_json_array_field(shown, "files", "upload_url");
        if (!shown_addresses || shown_addresses->size() != addresses->size()) {
            std::abort();
        }
        for (std::size_t i = 0; i < addresses->size(); ++i) {
            if ((*shown_addresses)[i] != address_for_console((*addresses)[i])) {
                std::abort();
            }
        }
        // Other values lose only what an address must not show: a file name without "?", "#" or "@"
        // stays.
        const auto shown_names = read_json_array_field(shown, "files", "filepath");
        if (shown_names.has_value() != names.has_value()) {
            std::abort();
        }
        for (std::size_t i = 0; names && i < names->size(); ++i) {
            const std::string& name = (*names)[i];
            if (name.find_first_of("?#@") == std::string::npos && (*shown_names)[i] != name) {
                std::abort();
            }
        }
    }

    // A first line, when there is one, is tried as the key of the rest.
    const std::size_t line_end = input.find('\n');
    if (line_end != std::string::npos) {
        read_everything(input.substr(line_end + 1), input.substr(0, line_end));
    }
    return 0;
}
