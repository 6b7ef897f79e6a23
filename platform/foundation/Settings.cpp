#include "platform/foundation/Settings.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace morvelt {

namespace {

// Generated from the MORVELT_SETTING_<NAME> cache variables of platform/foundation/CMakeLists.txt.
const std::map<std::string, std::string> builtInDefaults = {
#include "platform/foundation/SettingsDefaults.inc"
};

} // namespace

std::shared_ptr<const Settings> Settings::current()
{
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Settings>> byHome;
    auto container = Container::current();
    std::lock_guard lock(mutex);
    auto& settings = byHome[container->home()];
    if (!settings) settings = std::make_shared<const Settings>(container->preferences() + "/settings.json");
    return settings;
}

Settings::Settings(const std::string& settingsFile)
{
    // The user may keep the file elsewhere and link it here.
    auto content = FileManager::readStateFile(settingsFile, FollowLinks::Yes);
    if (!content) {
        if (content.error().code != ENOENT) Log::line("Settings", "Ignoring settings: " + content.error().message);
        return;
    }
    auto parsed = nlohmann::json::parse(*content, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        Log::line("Settings", "Ignoring damaged settings file " + settingsFile);
        return;
    }
    // Every setting is text (endpoints, names, keys); a number would be read back in another form
    // ("1e+300"), so only texts are taken. The value is not logged: it may be a credential.
    for (auto& [name, value] : parsed.items()) {
        if (value.is_string()) fromFile_[name] = value.get<std::string>();
        else Log::line("Settings", "Ignoring the setting " + name.substr(0, 64) + ": its value is not text");
    }
}

std::optional<std::string> Settings::value(const std::string& name) const
{
    if (const char* fromEnvironment = std::getenv(("MORVELT_SETTING_" + name).c_str()))
        return std::string(fromEnvironment);
    if (auto it = fromFile_.find(name); it != fromFile_.end()) return it->second;
    return builtInDefault(name);
}

std::optional<std::string> Settings::builtInDefault(const std::string& name)
{
    auto it = builtInDefaults.find(name);
    if (it == builtInDefaults.end()) return std::nullopt;
    return it->second;
}

} // namespace morvelt
