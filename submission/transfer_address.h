#pragma once

#include <optional>
#include <string>

namespace issue_reporter {

// Why no transfer can use an address. The address is read as the transfers read it: without a
// scheme, the HTTP library takes one from the host ("ftp.host" is ftp, any other host http), only
// http and https are transferred to, and a host beyond ASCII is converted to its ASCII name
// ("xn--...") in the character set of the current locale.
struct unusable_address {
    enum class cause {
        scheme,                    // it names another scheme ("ftp://", a misspelt "htp://")
        scheme_taken_without_one,  // it names none, and the one taken for it is another
        unreadable,                // the HTTP library cannot read it as an address
        host_not_ascii,            // its host has no ASCII name (a byte that is not UTF-8, say)
    };
    cause why;
    std::string detail;  // the scheme, the host, or the library's words for what it could not read
};

// Nothing when the transfers can use the address.
std::optional<unusable_address> unusable_for_transfers(const std::string& address);

}  // namespace issue_reporter
