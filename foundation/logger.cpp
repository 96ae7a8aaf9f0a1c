/*
 * Holds the process-wide logger and the mapping between severity names and values. A logger keeps
 * an ordered list of type-erased sinks, a minimum severity and a fmt template. log filters by
 * severity, renders the template once with the entry's tag, severity name and message, and writes
 * that same line to each sink. configure_logger gives default_logger a console sink at index 0 and
 * a file stream at index 1, and log_file_stream relies on that position to reach the file.
 */
#include "foundation/logger.h"

#include <fmt/format.h>

#include <iostream>

namespace issue_reporter {

const std::unordered_map<std::string, log_severity> severity_name_table = {
    {"verbose", log_severity::verbose}, {"debug", log_severity::debug},
    {"info", log_severity::info},       {"warning", log_severity::warning},
    {"error", log_severity::error},
};

// With no sinks, records logged before configure_logger are formatted and then go nowhere.
logger_context default_logger("LumivaneIssueReporter", logger::without_sinks());

std::string severity_name(log_severity severity) {
    switch (severity) {
        case log_severity::verbose: return "verbose";
        case log_severity::debug: return "debug";
        case log_severity::info: return "info";
        case log_severity::warning: return "warning";
        case log_severity::error: return "error";
    }
    return "unknow";
}

log_severity severity_from_name(const std::string& name) {
    const auto found = severity_name_table.find(name);
    // "Warning" and "WARN" are not in the table and so fall back to info.
    return found == severity_name_table.end() ? log_severity::info : found->second;
}

logger::logger() {
    sinks.emplace_back(log_reference_sink<std::ostream>(&std::cout));
}

logger::logger(log_sink_interface sink) {
    sinks.push_back(std::move(sink));
}

logger logger::without_sinks() {
    return logger(no_sinks{});
}

void logger::add_sink(log_sink_interface sink) {
    sinks.push_back(std::move(sink));
}

log_sink_interface* logger::sink_at(std::size_t index) {
    return index < sinks.size() ? &sinks[index] : nullptr;
}

void logger::set_format(std::string new_format) {
    format = std::move(new_format);
}

void logger::set_min_severity(log_severity severity) {
    // Stored as the enumerator's number so that log can compare by order: with warning (3) as the
    // minimum, info (2) is dropped and error (4) is kept.
    min_severity = static_cast<std::int32_t>(severity);
}

void logger::log(const log_entry& entry) {
    if (static_cast<std::int32_t>(entry.severity()) < min_severity) {
        return;
    }
    const std::string name = severity_name(entry.severity());
    // The template is configuration, the entry's texts only ever arguments.
    const std::string line = fmt::format(fmt::runtime(format), fmt::arg("tag", entry.tag()),
                                         fmt::arg("severity", name), fmt::arg("message", entry.message()));
    for (log_sink_interface& sink : sinks) {
        sink.log(line);
    }
}

namespace {

void add_default_sinks(logger& log) {
    log.add_sink(log_reference_sink<std::ostream>(&std::cout));
    // Opened by whoever wants a log file; until then records to it are dropped.
    log.add_sink(std::ofstream());
}

}  // namespace

void configure_logger() {
    // The appended line feed is the only line break, because sinks write the text unchanged.
    default_logger.log.set_format(std::string(default_log_format) + "\n");
    add_default_sinks(default_logger.log);
}

void configure_logger_with_level(log_severity min_severity) {
    default_logger.log.set_format(std::string(default_log_format) + "\n");
    default_logger.log.set_min_severity(min_severity);
    add_default_sinks(default_logger.log);
}

std::ofstream* log_file_stream() {
    // Index 1 is the file stream only after configure_logger or configure_logger_with_level has
    // run; before that sink_at gives null. Later calls add sinks at 2 and up, so this still finds
    // the first file sink.
    log_sink_interface* sink = default_logger.log.sink_at(1);
    return sink == nullptr ? nullptr : sink->target<std::ofstream>();
}

}  // namespace issue_reporter
