#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace morvelt {

// Small typed preferences, kept as one JSON object in the container's Library/Preferences/userdefaults.json.
//
// Reads answer nullopt when the key is absent and otherwise convert as the platform does: any value
// reads as a bool (numbers: non-zero; texts: starting with Y, T or a non-zero digit), numbers and
// numeric texts read as numbers. Every change is written at once, atomically; a failed write is
// logged and the value is kept for this run. A damaged file is logged once and read as empty.
// Thread-safe.
class UserDefaults {
public:
    // The defaults of the current container (another instance once the current container changes).
    // Instances live for the whole run.
    static UserDefaults& standardUserDefaults();

    explicit UserDefaults(std::string path);

    const std::string& path() const { return path_; }

    bool hasKey(const std::string& key) const;
    std::optional<bool> boolForKey(const std::string& key) const;
    std::optional<int64_t> integerForKey(const std::string& key) const;
    std::optional<double> doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;

    void setBool(bool value, const std::string& key) { set(key, value); }
    void setInteger(int64_t value, const std::string& key) { set(key, value); }
    void setDouble(double value, const std::string& key) { set(key, value); }
    void setString(const std::string& value, const std::string& key) { set(key, value); }
    void removeObjectForKey(const std::string& key);

private:
    void set(const std::string& key, nlohmann::json value);
    void save(); // with mutex_ held

    std::string path_;
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
};

} // namespace morvelt
