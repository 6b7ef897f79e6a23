#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace morvelt::testing {

// Sets (or with nullopt, unsets) an environment variable and restores the old value on scope exit.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name))
    {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ~ScopedEnv()
    {
        if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Sets the setting `name` (see Settings) through its MORVELT_SETTING_<name> variable for as long as it lives.
class ScopedSetting : private ScopedEnv {
public:
    ScopedSetting(const std::string& name, std::string value) : ScopedEnv("MORVELT_SETTING_" + name, std::move(value))
    {
    }
};

} // namespace morvelt::testing
