#pragma once

#include <string>

namespace issue_reporter {

// Upload addresses are pre-signed: their query part is a credential and never goes to the console.

// The address without its query part ("?" and what follows).
std::string without_query(const std::string& address);

// The text with the query part of every web address in it ("scheme://...") removed; an address ends
// at a quotation mark, an apostrophe, an angle bracket or white space.
std::string without_address_queries(const std::string& text);

}  // namespace issue_reporter
