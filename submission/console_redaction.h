#pragma once

#include <string>

namespace issue_reporter {

// Upload addresses are pre-signed: their query part is a credential and never goes to the console.

// The address without its query part ("?" and what follows).
std::string without_query(const std::string& address);

// The text with the query part of every web address in it ("scheme://...") removed; an address ends
// at a quotation mark, an apostrophe, an angle bracket or white space.
std::string without_address_queries(const std::string& text);

// The create answer as the console shows it. A JSON answer keeps its text byte for byte except that
// every "upload_url" string ends before its query, however the service escaped the "?", the slashes
// or the key; an answer that is not JSON loses the query of every web address in it.
std::string answer_for_console(const std::string& answer);

}  // namespace issue_reporter
