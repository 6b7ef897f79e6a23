#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace morvelt {

// The typed payload of a notification (or of a dialog): text keys to values of any copyable type,
// e.g. bool, int64_t, std::string, a FileObject record or a FileSet. Reads name the type they expect
// and answer nullptr when the key is missing or holds another type.
class UserInfo {
public:
    template<typename T>
    void set(const std::string& key, T value)
    {
        values_[key] = std::move(value);
    }
    void set(const std::string& key, const char* text) { values_[key] = std::string(text); }
    void set(const std::string& key, int value) { values_[key] = int64_t(value); }

    template<typename T>
    const T* get(const std::string& key) const
    {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }

    bool has(const std::string& key) const { return values_.count(key) != 0; }
    void remove(const std::string& key) { values_.erase(key); }
    bool empty() const { return values_.empty(); }

    std::optional<bool> boolValue(const std::string& key) const { return copy<bool>(key); }
    std::optional<int64_t> intValue(const std::string& key) const { return copy<int64_t>(key); }
    std::optional<std::string> stringValue(const std::string& key) const { return copy<std::string>(key); }

private:
    template<typename T>
    std::optional<T> copy(const std::string& key) const
    {
        if (auto* v = get<T>(key)) return *v;
        return std::nullopt;
    }

    std::map<std::string, std::any> values_;
};

} // namespace morvelt
