#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace quenvarix::feature {

// Answers, for a flag name, whether the flag is on.
struct feature_config {
    virtual bool get(const std::string& name) = 0;
    virtual ~feature_config() = default;
};

// Answers from the environment variable of the flag's name.
struct env_var_config : public feature_config {
    bool get(const std::string& name) override;
    ~env_var_config() override = default;
};

// Remembers the answers of the wrapped configuration by name, for its own lifetime.
class cached_config : public feature_config {
public:
    explicit cached_config(std::shared_ptr<feature_config> config);
    bool get(const std::string& name) override;
    ~cached_config() override = default;

private:
    std::shared_ptr<feature_config> config;
    std::unordered_map<std::string, bool> cache;
};

// One named on/off switch.
struct toggle {
    virtual bool is_enabled() = 0;
    virtual ~toggle() = default;
};

class feature_toggle : public toggle {
public:
    feature_toggle(std::shared_ptr<feature_config> config, const std::string& name);
    bool is_enabled() override;
    ~feature_toggle() override = default;

private:
    std::shared_ptr<feature_config> config;
    std::string name;
};

// The variable's name and value, or nothing when it is unset, empty or 128 bytes or longer.
std::optional<std::pair<std::string, std::string>> read_env_var(const std::string& name);

// An env_var_config wrapped in a cached_config.
std::shared_ptr<feature_config> make_feature_config();

std::shared_ptr<toggle> make_feature_toggle(const std::string& name);

// Builds a new chain for every query, so each query reads the environment afresh.
bool is_feature_enabled(const std::string& name);

}  // namespace quenvarix::feature
