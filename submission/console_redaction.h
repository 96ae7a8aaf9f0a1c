#pragma once

#include <string>

namespace issue_reporter {

// Upload addresses are pre-signed: their query part is a credential, and so is any user information
// before their host ("user:secret@"). Neither ever goes to the console, however it is written:
// JSON escapes ("\/", "\u003f") are read as the characters they stand for, and an address may come
// without a scheme ("host:port/path?query").

// The address without its user information and its query part ("?" and what follows).
std::string address_for_console(const std::string& address);

// Text that is not JSON, without the user information and the query of anything in it that looks
// like an address: in a quoted string or a run of text up to an apostrophe, an angle bracket or
// white space, a query where a "/" or ":" shows an address, user information where a scheme or a
// path after it does.
std::string text_for_console(const std::string& text);

// The create answer as the console shows it. A JSON answer keeps its text byte for byte except in
// its string values, however the service escaped them, the slashes or the key: every "upload_url"
// loses its user information and its query, and every other value loses them where it looks like
// an address, as in text_for_console; keys stay as they are. Any other answer is shown as
// text_for_console gives it.
std::string answer_for_console(const std::string& answer);

}  // namespace issue_reporter
