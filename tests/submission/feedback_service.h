#pragma once

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The stand-in feedback service of tools/, started on a free loopback port for one test.
class feedback_service {
public:
    struct request {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::uint64_t body_length = 0;
        std::string body_sha256;
        std::string body;       // the bytes of a body that is not an upload
        std::string stored_as;  // where an upload's bytes were kept, under the storage folder
        bool body_received = true;   // false when refused before the body was sent
        bool continue_sent = false;  // answered "Expect: 100-continue" with "100 Continue"

        // The value of the first header of that name (case-insensitive), if any.
        std::optional<std::string> header(const std::string& name) const {
            for (const auto& [key, value] : headers) {
                if (equal_ignoring_case(key, name)) {
                    return value;
                }
            }
            return std::nullopt;
        }
    };

    explicit feedback_service(std::vector<std::string> switches = {}) {
        std::vector<std::string> argv = {"/usr/bin/python3", LUMIVANE_SOURCE_DIR "/tools/feedback_service.py",
                                         "--port", "0", "--port-file", port_file().string(),
                                         "--storage", storage().string(), "--token", token, "--quiet"};
        argv.insert(argv.end(), switches.begin(), switches.end());
        process = std::make_unique<test_support::child_process>(argv);
        const bool listening = test_support::wait_until(
            [&] { return std::filesystem::exists(port_file()) || !process->running(); });
        if (!listening || !std::filesystem::exists(port_file())) {
            ADD_FAILURE() << "the feedback service did not start: " << process->err();
            return;
        }
        std::ifstream in(port_file());
        in >> port;
    }

    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::filesystem::path storage() const { return folder.path() / "storage"; }

    // Every request received so far, in order. The service may be appending a line while it is
    // read: a last line without its end is not whole yet and waits for the next look.
    std::vector<request> requests() const {
        std::vector<request> result;
        std::istringstream log(read_file(storage() / "requests.jsonl"));
        std::string line;
        while (std::getline(log, line) && !log.eof()) {
            const auto entry = nlohmann::json::parse(line);
            request r;
            r.method = entry["method"];
            r.path = entry["path"];
            for (const auto& header : entry["headers"]) {
                r.headers.emplace_back(header[0], header[1]);
            }
            r.body_length = entry["body_length"];
            r.body_sha256 = entry["body_sha256"];
            r.body_received = entry["body_received"];
            r.continue_sent = entry["continue_sent"];
            if (entry.contains("body_file")) {
                r.body = read_file(storage() / entry["body_file"].get<std::string>());
            }
            if (entry.contains("stored_as")) {
                r.stored_as = entry["stored_as"];
            }
            result.push_back(std::move(r));
        }
        return result;
    }

    // Waits until at least `count` requests were received (and logged).
    bool wait_for_requests(std::size_t count) const {
        return test_support::wait_until([&] { return requests().size() >= count; });
    }

    std::string uploaded_bytes(const request& upload) const { return read_file(storage() / upload.stored_as); }

    // Lets a held answer (--hold STEP) go out.
    void release(const std::string& step, int nth) const { std::ofstream(storage() / ("release-" + step + "-" + std::to_string(nth))); }

    static std::string read_file(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    const std::string token = "test-token";
    int port = 0;

private:
    static bool equal_ignoring_case(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
                return false;
            }
        }
        return true;
    }

    std::filesystem::path port_file() const { return folder.path() / "port"; }

    test_support::temp_folder folder;
    std::unique_ptr<test_support::child_process> process;
};
