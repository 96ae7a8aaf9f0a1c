#pragma once

#include <optional>
#include <string>

namespace issue_reporter {

// Why no transfer can use an address. The address is read as the transfers read it: without a
// scheme, the HTTP library takes one from the host ("ftp.host" is ftp, any other host http), and
// only http and https are transferred to.
struct unusable_address {
    enum class cause {
        scheme,                    // it names another scheme ("ftp://", a misspelt "htp://")
        scheme_taken_without_one,  // it names none, and the one taken for it is another
        unreadable,                // the HTTP library cannot read it as an address
    };
    cause why;
    std::string detail;  // the scheme, or the library's words for what it could not read
};

// Nothing when the transfers can use the address.
std::optional<unusable_address> unusable_for_transfers(const std::string& address);

}  // namespace issue_reporter
