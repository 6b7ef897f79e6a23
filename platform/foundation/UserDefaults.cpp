#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>

namespace morvelt {

namespace {

constexpr int64_t kMaxInteger = std::numeric_limits<int64_t>::max();

// A stored number as the nearest 64-bit integer, toward zero; one beyond the range (or not a number)
// would be undefined to convert.
int64_t clampedInteger(double value)
{
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; every double below it converts.
    if (value >= 9223372036854775808.0) return kMaxInteger;
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// The platform's reading of a text as a bool: leading blanks, a sign and zeros skipped, then Y, T or a
// non-zero digit.
bool textAsBool(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    while (i < text.size() && text[i] == '0') ++i;
    if (i == text.size()) return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

} // namespace

UserDefaults& UserDefaults::standardUserDefaults()
{
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<UserDefaults>> byPath;
    std::string path = Container::current()->preferences() + "/userdefaults.json";
    std::lock_guard lock(mutex);
    auto& instance = byPath[path];
    if (!instance) instance = std::make_unique<UserDefaults>(path);
    return *instance;
}

UserDefaults::UserDefaults(std::string path) : path_(std::move(path))
{
    // The file is ours and rewritten by rename, so a link in its place is not followed.
    auto content = FileManager::readStateFile(path_, FollowLinks::No);
    if (!content) {
        if (content.error().code != ENOENT)
            Log::line("UserDefaults", "Ignoring unreadable defaults: " + content.error().message);
        return;
    }
    auto parsed = nlohmann::json::parse(*content, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        Log::line("UserDefaults", "Ignoring damaged defaults file " + path_);
        return;
    }
    values_ = std::move(parsed);
}

bool UserDefaults::hasKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

std::optional<bool> UserDefaults::boolForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number_float()) return it->get<double>() != 0;
    if (it->is_number()) return it->get<int64_t>() != 0;
    if (it->is_string()) return textAsBool(it->get<std::string>());
    return false;
}

std::optional<int64_t> UserDefaults::integerForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    if (it->is_number_float()) return clampedInteger(it->get<double>());
    if (it->is_number_unsigned()) return static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), kMaxInteger));
    if (it->is_number()) return it->get<int64_t>();
    if (it->is_string()) return std::strtoll(it->get_ref<const std::string&>().c_str(), nullptr, 10);
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (it->is_boolean()) return it->get<bool>() ? 1.0 : 0.0;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) return std::strtod(it->get_ref<const std::string&>().c_str(), nullptr);
    return std::nullopt;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return std::nullopt;
}

void UserDefaults::removeObjectForKey(const std::string& key)
{
    std::lock_guard lock(mutex_);
    if (values_.erase(key)) save();
}

void UserDefaults::set(const std::string& key, nlohmann::json value)
{
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
    save();
}

void UserDefaults::save()
{
    // Invalid UTF-8 in a key or text is replaced rather than failing the whole file.
    std::string text = values_.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    auto written = FileManager::writeAtomically(path_, text);
    if (!written) Log::line("UserDefaults", "Cannot save defaults: " + written.error().message);
}

} // namespace morvelt
