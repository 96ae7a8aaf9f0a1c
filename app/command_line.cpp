#include "app/application.h"
#include "app/console_text.h"

#include "foundation/feature_toggle.h"
#include "submission/console_redaction.h"
#include "submission/service_addresses.h"
#include "submission/transfer_address.h"

#include <fmt/format.h>

#include <tclap/CmdLine.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>

namespace issue_reporter {

namespace {

constexpr const char* create_session_v2_flag = "LUMIVANESDK_FLAG_CREATE_SESSION_V2";

bool has_control_character(const std::string& value) {
    return std::any_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// The token and the ids go into request lines, headers and bodies: a line break in one would let
// the command line add a header. Such a value is refused the way the parser refuses a bad command
// line: its report on the error stream, without the value, and exit status 1.
void refuse_control_characters(TCLAP::CmdLine& parser,
                               std::initializer_list<const TCLAP::ValueArg<std::string>*> values) {
    for (const TCLAP::ValueArg<std::string>* value : values) {
        if (!has_control_character(value->getValue())) {
            continue;
        }
        TCLAP::CmdLineParseException error("Value contains a control character (such as a line break)",
                                           value->toString());
        try {
            parser.getOutput()->failure(parser, error);
        } catch (const TCLAP::ExitException& exit) {
            std::exit(exit.getExitStatus());
        }
        std::exit(1);
    }
}

// A base address that no transfer can use would be found out only after the tester has written the
// issue, as a service that cannot be reached. It is refused before anything starts, with one line
// that names it (without what may be a secret in it) and why, and exit status 1. It is read alone,
// since "http://" has no host although the addresses made from it would take their first segment for
// one, and then as the transfers read the addresses made from it.
void refuse_unusable_base_url(const app_options& options) {
    std::optional<unusable_address> unusable = unusable_for_transfers(options.base_url);
    if (!unusable) {
        unusable = unusable_for_transfers(create_issue_address(options));
    }
    if (!unusable) {
        return;
    }
    std::string why;
    switch (unusable->why) {
    case unusable_address::cause::scheme:
        why = fmt::format("its scheme \"{}\" is not http or https", unusable->detail);
        break;
    case unusable_address::cause::scheme_taken_without_one:
        why = fmt::format("without a scheme it is taken for \"{}\", not http or https", unusable->detail);
        break;
    case unusable_address::cause::unreadable:
        why = fmt::format("it cannot be read as an address ({})", unusable->detail);
        break;
    case unusable_address::cause::host_not_ascii:
        why = "its host cannot be converted to an ASCII name";
        break;
    }
    std::fprintf(stderr, "The base URL \"%s\" (-U) cannot be used: %s.\n",
                 printable(address_for_console(options.base_url)).c_str(), why.c_str());
    std::exit(1);
}

}  // namespace

void application::parse_command_line() {
    options = std::make_unique<app_options>();

    // The parser reports a bad command line, the help and the version itself and ends the process.
    TCLAP::CmdLine parser("Lumivane Issue Reporter", ' ', "1.0", true);

    TCLAP::ValueArg<std::string> dir("D", "dir", "Directory of issue files", true, "", "string");
    TCLAP::ValueArg<std::string> namespace_name("N", "namespace", "Namespace to use", true, "", "string");
    TCLAP::ValueArg<std::string> api_key("A", "apikey", "APIKey to use", true, "", "string");
    TCLAP::ValueArg<std::string> version_id("V", "versionid", "Version ID to use", true, "", "string");
    TCLAP::ValueArg<std::string> build_id("B", "buildid", "Build ID to use", true, "", "string");
    TCLAP::ValueArg<std::string> session_id("S", "sessionid", "Session ID to use", true, "", "string");
    TCLAP::ValueArg<std::string> playtest_id("P", "playtestid", "Playtest ID to use", false, "", "string");
    TCLAP::ValueArg<std::string> base_url("U", "base-url", "Base URL", true, "", "string");
    TCLAP::ValueArg<std::string> iam_user_id("I", "iam-user-id", "IAM User ID to use", false, "", "string");

    parser.add(dir);
    parser.add(namespace_name);
    parser.add(api_key);
    parser.add(version_id);
    parser.add(build_id);
    parser.add(session_id);
    parser.add(playtest_id);
    parser.add(base_url);
    if (quenvarix::feature::is_feature_enabled(create_session_v2_flag)) {
        parser.add(iam_user_id);
    }

    parser.parse(argc, argv);
    refuse_control_characters(parser, {&namespace_name, &api_key, &version_id, &build_id, &session_id, &playtest_id,
                                       &iam_user_id});

    options->issue_dir = dir.getValue();
    options->namespace_name = namespace_name.getValue();
    options->api_key = api_key.getValue();
    options->version_id = version_id.getValue();
    options->build_id = build_id.getValue();
    options->session_id = session_id.getValue();
    options->playtest_id = playtest_id.getValue();
    options->base_url = base_url.getValue();
    // Asked afresh: the first answer decided whether the option exists, this one whether it counts.
    if (quenvarix::feature::is_feature_enabled(create_session_v2_flag)) {
        options->iam_user_id = iam_user_id.getValue();
    }
    refuse_unusable_base_url(*options);
}

}  // namespace issue_reporter
