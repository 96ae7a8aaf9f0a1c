#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace issue_reporter {

enum class log_severity : std::int32_t {
    verbose = 0,
    debug = 1,
    info = 2,
    warning = 3,
    error = 4,
};

// Name text to severity, exactly the five names, compared byte for byte.
extern const std::unordered_map<std::string, log_severity> severity_name_table;

// "verbose" to "error"; "unknow" for any value outside the enumerators.
std::string severity_name(log_severity severity);
// The severity of a name in severity_name_table; info for any other text.
log_severity severity_from_name(const std::string& name);

class log_entry {
public:
    log_entry() = default;
    log_entry(log_severity severity, std::string tag, std::string message)
        : severity_(severity), tag_(std::move(tag)), message_(std::move(message)) {}

    log_severity severity() const { return severity_; }
    const std::string& tag() const { return tag_; }
    const std::string& message() const { return message_; }
    void set_severity(log_severity severity) { severity_ = severity; }

private:
    log_severity severity_ = log_severity::verbose;
    std::string tag_;
    std::string message_;
};

// A sink that writes to a stream it does not own (the console sink points at standard output).
template <typename Stream, typename = void>
class log_reference_sink {
public:
    explicit log_reference_sink(Stream* stream) : stream(stream) {}

    log_reference_sink& operator<<(std::string_view text) {
        *stream << text;
        return *this;
    }

private:
    Stream* stream;
};

template <typename T>
concept log_sink_value = requires(T& sink, std::string_view text) { sink << text; };

// Holds any value that text can be inserted into: a file stream, a reference to the console, ...
class log_sink_interface {
public:
    struct log_sink_concept {
        virtual ~log_sink_concept() = default;
        virtual void write(std::string_view text) = 0;
    };

    template <typename T>
    struct log_sink_model final : log_sink_concept {
        explicit log_sink_model(T value) : value(std::move(value)) {}
        void write(std::string_view text) override { value << text; }
        T value;
    };

    template <log_sink_value T>
        requires(!std::same_as<T, log_sink_interface>)
    log_sink_interface(T sink) : model(std::make_unique<log_sink_model<T>>(std::move(sink))) {}

    log_sink_interface(log_sink_interface&&) noexcept = default;
    log_sink_interface& operator=(log_sink_interface&&) noexcept = default;
    log_sink_interface(const log_sink_interface&) = delete;
    log_sink_interface& operator=(const log_sink_interface&) = delete;

    void log(std::string_view text) { model->write(text); }

    // The wrapped value when it is a T, else null.
    template <typename T>
    T* target() {
        auto* held = dynamic_cast<log_sink_model<T>*>(model.get());
        return held == nullptr ? nullptr : &held->value;
    }

private:
    std::unique_ptr<log_sink_concept> model;
};

inline constexpr const char* default_log_format = "[{tag}] [{severity}] {message}";

// Formats each record with `format` (fmt syntax, named fields tag, severity and message) and hands
// the text to every sink in the order they were added. No lock: callers on several threads
// serialise their calls.
class logger {
public:
    // One sink: standard output.
    logger();
    explicit logger(log_sink_interface sink);
    // A logger that writes nowhere until sinks are added.
    static logger without_sinks();

    void add_sink(log_sink_interface sink);
    // Null when the index is not below the number of sinks.
    log_sink_interface* sink_at(std::size_t index);
    void set_format(std::string format);
    void set_min_severity(log_severity severity);
    // Drops records below the minimum severity; a template fmt rejects throws fmt::format_error.
    void log(const log_entry& entry);

private:
    struct no_sinks {};
    explicit logger(no_sinks) {}

    std::int32_t min_severity = 0;
    std::string format = default_log_format;
    std::vector<log_sink_interface> sinks;
};

struct logger_context {
    logger_context(std::string tag, logger log) : log(std::move(log)), tag(std::move(tag)) {}

    logger log;
    std::string tag;
};

// The process-wide logger, tagged "LumivaneIssueReporter"; it has no sinks until configure_logger.
extern logger_context default_logger;

// Gives default_logger a template ending in a line feed, a console sink (0) and an unopened file
// sink (1). Each call appends two more sinks.
void configure_logger();
void configure_logger_with_level(log_severity min_severity);

// The stream of default_logger's file sink (sink 1), or null when there is none.
std::ofstream* log_file_stream();

}  // namespace issue_reporter
