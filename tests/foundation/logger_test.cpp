/*
 * Tests the logger. Each record's tag, severity name and message are formatted with one fmt
 * template, as named fields or positions 0 to 2. The text then goes to every sink in order,
 * provided the record reaches the logger's minimum severity. A bad template throws
 * fmt::format_error before any sink sees text. log_sink_interface wraps a stream by value, and
 * target recovers it by exact type. The process-wide default_logger starts without sinks and gets
 * a console sink and an unopened file sink from configure_logger.
 */
#include "foundation/logger.h"

#include "tests/support/temp_folder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

using namespace issue_reporter;

// Collects what is written to standard output while it lives.
class captured_stdout {
public:
    // text is declared before previous, so it is built first and its buffer exists when std::cout
    // is pointed at it; the destructor puts the old buffer back.
    captured_stdout() : previous(std::cout.rdbuf(text.rdbuf())) {}
    ~captured_stdout() { std::cout.rdbuf(previous); }
    std::string str() const { return text.str(); }

private:
    std::ostringstream text;
    std::streambuf* previous;
};

// What a string-stream sink of the logger has received so far.
std::string text_of(logger& log, std::size_t sink) {
    // Only for sinks holding a std::ostringstream: target gives null for any other type, and
    // sink_at gives null past the last sink.
    return log.sink_at(sink)->target<std::ostringstream>()->str();
}

TEST(log_severity, has_its_names_and_unknow_for_other_values) {
    EXPECT_EQ(severity_name(log_severity::verbose), "verbose");
    EXPECT_EQ(severity_name(log_severity::debug), "debug");
    EXPECT_EQ(severity_name(log_severity::info), "info");
    EXPECT_EQ(severity_name(log_severity::warning), "warning");
    EXPECT_EQ(severity_name(log_severity::error), "error");
    // Values outside the five named severities, above or below, get the name "unknow" as the code
    // spells it.
    EXPECT_EQ(severity_name(static_cast<log_severity>(7)), "unknow");
    EXPECT_EQ(severity_name(static_cast<log_severity>(-1)), "unknow");

    for (const auto& [name, severity] : severity_name_table) {
        EXPECT_EQ(severity_from_name(name), severity);
        EXPECT_EQ(severity_name(severity), name);
    }
    EXPECT_EQ(severity_name_table.size(), 5U);
    EXPECT_EQ(severity_from_name("warning"), log_severity::warning);
    // Lookup is case sensitive, and any unlisted name, "unknow" included, falls back to info.
    EXPECT_EQ(severity_from_name("ERROR"), log_severity::info);
    EXPECT_EQ(severity_from_name(""), log_severity::info);
    EXPECT_EQ(severity_from_name("unknow"), log_severity::info);
}

TEST(logger, formats_each_record_with_its_template_and_writes_it_to_every_sink_in_order) {
    logger log{log_sink_interface(std::ostringstream())};
    log.add_sink(std::ostringstream());

    log.log(log_entry(log_severity::error, "net", "down"));
    log.log(log_entry(static_cast<log_severity>(7), "net", "odd"));
    // The construction template has no line end: records run together.
    EXPECT_EQ(text_of(log, 0), "[net] [error] down[net] [unknow] odd");
    EXPECT_EQ(text_of(log, 1), "[net] [error] down[net] [unknow] odd");

    // Named fields are also positional, in the order tag, severity, message.
    log.set_format("{severity}|{}|{}|{message:>6}\n");
    log.log(log_entry(log_severity::info, "ui", "{tag}"));
    // Position 2 is the message and position 0 the tag, giving "m-ui".
    log.set_format("{2}-{0}");
    log.log(log_entry(log_severity::info, "ui", "m"));
    EXPECT_EQ(text_of(log, 1), "[net] [error] down[net] [unknow] odd" "info|ui|info| {tag}\n" "m-ui");

    const log_entry empty;
    EXPECT_EQ(empty.severity(), log_severity::verbose);
    EXPECT_EQ(empty.tag(), "");
    EXPECT_EQ(empty.message(), "");
}

TEST(logger, drops_records_below_its_minimum_severity) {
    logger log{log_sink_interface(std::ostringstream())};
    log.set_format("{severity} ");
    log.set_min_severity(log_severity::warning);
    // Of -1 through 7, only warning, error and the three values above error pass. So -1 falls
    // below the minimum, while 5 to 7 get through and print as "unknow".
    for (int value = -1; value <= 7; ++value) {
        log.log(log_entry(static_cast<log_severity>(value), "t", "m"));
    }
    EXPECT_EQ(text_of(log, 0), "warning error unknow unknow unknow ");
}

TEST(logger, raises_the_format_error_of_a_bad_template_and_writes_nothing) {
    logger log{log_sink_interface(std::ostringstream())};
    // These are an unknown field name, an unclosed brace, a stray closing brace, position 3 when
    // only 0 to 2 exist, and automatic numbering mixed with manual. The sink stays empty, so
    // formatting happens before any write.
    for (const char* bad : {"{level}", "[{tag", "{tag}}", "{3}", "{}{1}"}) {
        log.set_format(bad);
        EXPECT_THROW(log.log(log_entry(log_severity::error, "t", "m")), fmt::format_error) << bad;
    }
    EXPECT_EQ(text_of(log, 0), "");
}

TEST(logger, without_sinks_formats_and_writes_nowhere) {
    logger log = logger::without_sinks();
    // With no sinks, every index is past the last sink and gives null rather than throwing.
    EXPECT_EQ(log.sink_at(0), nullptr);
    EXPECT_NO_THROW(log.log(log_entry(log_severity::error, "net", "down")));
    // The template is still checked.
    log.set_format("{nope}");
    EXPECT_THROW(log.log(log_entry(log_severity::error, "net", "down")), fmt::format_error);
}

TEST(logger, default_construction_writes_to_standard_output) {
    captured_stdout out;
    // Declared after out, so the logger is destroyed before std::cout gets its own buffer back.
    logger log;
    log.log(log_entry(log_severity::debug, "app", "started"));
    EXPECT_EQ(out.str(), "[app] [debug] started");
    EXPECT_EQ(log.sink_at(1), nullptr);
    // The default sink refers to an ostream rather than holding a copy, which is why swapping
    // std::cout's buffer captures its output.
    EXPECT_NE(log.sink_at(0)->target<log_reference_sink<std::ostream>>(), nullptr);
}

TEST(log_sink_interface, target_gives_the_wrapped_value_only_for_its_own_type) {
    log_sink_interface sink(std::ostringstream{});
    sink.log("abc");
    ASSERT_NE(sink.target<std::ostringstream>(), nullptr);
    EXPECT_EQ(sink.target<std::ostringstream>()->str(), "abc");
    EXPECT_EQ(sink.target<std::ofstream>(), nullptr);

    log_sink_interface moved = std::move(sink);
    EXPECT_EQ(moved.target<std::ostringstream>()->str(), "abc");
}

TEST(log_sink_interface, file_sink_writes_to_its_file_once_opened_and_closes_it_when_destroyed) {
    test_support::temp_folder folder;
    const auto path = folder.path() / "records.log";
    {
        // The ofstream is moved into the sink unopened. Writing to it sets its failure state and
        // loses the record until it is cleared and opened through target.
        logger log{log_sink_interface(std::ofstream())};
        log.set_format("{message}\n");
        std::ofstream* file = log.sink_at(0)->target<std::ofstream>();
        ASSERT_NE(file, nullptr);
        log.log(log_entry(log_severity::info, "t", "lost"));
        EXPECT_TRUE(file->fail());
        file->clear();
        file->open(path);
        log.log(log_entry(log_severity::info, "t", "kept"));
    }
    // The inner block has ended, destroying the logger and its file sink, so the file is closed
    // and flushed before it is read here.
    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "kept\n");
}

// The process-wide logger can only be configured once per process, so its whole life is one test.
TEST(default_logger, is_configured_with_a_console_sink_and_an_unopened_file_sink) {
    EXPECT_EQ(default_logger.tag, "LumivaneIssueReporter");
    EXPECT_EQ(default_logger.log.sink_at(0), nullptr);
    EXPECT_EQ(log_file_stream(), nullptr);

    // Adds a console sink at 0 that refers to a standard stream and an unopened file sink at 1,
    // which log_file_stream then returns.
    configure_logger();
    ASSERT_NE(default_logger.log.sink_at(0), nullptr);
    EXPECT_NE(default_logger.log.sink_at(0)->target<log_reference_sink<std::ostream>>(), nullptr);
    ASSERT_NE(default_logger.log.sink_at(1), nullptr);
    EXPECT_EQ(default_logger.log.sink_at(2), nullptr);
    std::ofstream* file = log_file_stream();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file, default_logger.log.sink_at(1)->target<std::ofstream>());
    EXPECT_FALSE(file->is_open());

    // Captured after set-up; this works because the console sink writes through std::cout, whose
    // buffer alone is swapped.
    captured_stdout out;
    default_logger.log.log(log_entry(log_severity::warning, "ui", "slow"));
    default_logger.log.log(log_entry(log_severity::verbose, "ui", "fine"));
    // This template ends each record with a line end, and verbose passes, so no minimum is in
    // force yet.
    EXPECT_EQ(out.str(), "[ui] [warning] slow\n[ui] [verbose] fine\n");
    EXPECT_TRUE(file->fail());
    EXPECT_FALSE(file->is_open());

    // A second set-up appends two more sinks; the file sink of log_file_stream stays sink 1.
    configure_logger_with_level(log_severity::warning);
    ASSERT_NE(default_logger.log.sink_at(3), nullptr);
    EXPECT_NE(default_logger.log.sink_at(3)->target<std::ofstream>(), nullptr);
    EXPECT_EQ(default_logger.log.sink_at(4), nullptr);
    EXPECT_EQ(log_file_stream(), file);
    default_logger.log.log(log_entry(log_severity::info, "ui", "dropped"));
    default_logger.log.log(log_entry(log_severity::error, "ui", "twice"));
    EXPECT_EQ(out.str(), "[ui] [warning] slow\n[ui] [verbose] fine\n[ui] [error] twice\n[ui] [error] twice\n");
}

}  // namespace
