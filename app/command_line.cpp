#include "app/application.h"

#include "foundation/feature_toggle.h"

#include <tclap/CmdLine.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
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

}  // namespace

void application::parse_command_line() {
    options = std::make_unique<app_options>();

    // The parser reports a bad command line, the help and the version itself and ends the process.
    TCLAP::CmdLine parser("Lumivane Issue Reporter", ' ', "1.0", true);

    TCLAP::ValueArg<std::string> dir("D", "dir", "Directory of issue files", true, "", "string");
    // The namespace option shares its description with the session option.
    TCLAP::ValueArg<std::string> namespace_name("N", "namespace", "Session ID to use", true, "", "string");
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
}

}  // namespace issue_reporter
