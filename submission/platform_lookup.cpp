#include "submission/platform_lookup.h"

#include "submission/http_client.h"
#include "submission/service_addresses.h"
#include "submission/service_answers.h"

namespace issue_reporter {

int fetch_platform_id(const std::string& base_url, const std::string& api_key,
                      const std::string& namespace_name, const std::string& build_id) {
    http_client client;
    client.set_url(build_lookup_address(base_url, namespace_name, build_id));
    client.set_method("GET");
    client.set_accept("application/json");
    client.set_bearer_token(api_key);
    // A failed transfer leaves an empty answer, which reads as no platform.
    client.perform();
    return read_json_int(client.response(), "platform_id").value_or(0);
}

}  // namespace issue_reporter
