/*
 * Answers whether a named feature flag is on, from the environment. read_env_var fetches the
 * variable and turns away unset, empty or overlong values, env_var_config turns what is left into
 * a boolean, cached_config remembers each answer by name, and feature_toggle binds one name to a
 * configuration. is_feature_enabled builds that whole chain for each call and drops it afterwards,
 * so its cache never lasts beyond one query.
 */
#include "foundation/feature_toggle.h"

#include "platform/environment.h"

namespace quenvarix::feature {

namespace {
// The value and its terminating zero must fit in this many bytes, or the variable counts as unset.
constexpr std::size_t env_buffer_size = 128;
}  // namespace

std::optional<std::pair<std::string, std::string>> read_env_var(const std::string& name) {
    std::optional<std::string> value = issue_reporter::platform::environment_value(name);
    if (!value || value->empty() || value->size() >= env_buffer_size) {
        return std::nullopt;
    }
    return std::make_pair(name, std::move(*value));
}

// Any value other than exactly "0" means on: "1", "false" and "00" all turn the flag on, while "0"
// and an unset variable turn it off.
bool env_var_config::get(const std::string& name) {
    const auto variable = read_env_var(name);
    if (!variable) {
        return false;
    }
    return variable->second != "0";
}

cached_config::cached_config(std::shared_ptr<feature_config> config) : config(std::move(config)) {}

// False answers are stored too, so a variable changed after the first query for that name is not
// seen again by this cached_config; the at() below cannot throw because the entry was just added.
bool cached_config::get(const std::string& name) {
    if (cache.find(name) == cache.end()) {
        const bool answer = config->get(name);
        cache.emplace(name, answer);
    }
    return cache.at(name);
}

feature_toggle::feature_toggle(std::shared_ptr<feature_config> config, const std::string& name)
    : config(std::move(config)), name(name) {}

bool feature_toggle::is_enabled() {
    return config->get(name);
}

std::shared_ptr<feature_config> make_feature_config() {
    auto source = std::make_shared<env_var_config>();
    return std::make_shared<cached_config>(source);
}

std::shared_ptr<toggle> make_feature_toggle(const std::string& name) {
    return std::make_shared<feature_toggle>(make_feature_config(), name);
}

bool is_feature_enabled(const std::string& name) {
    std::shared_ptr<toggle> flag = make_feature_toggle(name);
    const bool answer = flag->is_enabled();
    flag.reset();
    return answer;
}

}  // namespace quenvarix::feature
