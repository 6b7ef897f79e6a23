#include "platform/foundation/Strings.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#ifndef MORVELT_RESOURCES_DIR
#error "MORVELT_RESOURCES_DIR must name the resources folder"
#endif

namespace morvelt {

namespace {

std::mutex stringsMutex;
std::shared_ptr<const Strings> sharedTable;

} // namespace

std::string Strings::resourcesDirectory()
{
    const char* dir = std::getenv("MORVELT_RESOURCES");
    return dir && *dir ? dir : MORVELT_RESOURCES_DIR;
}

std::shared_ptr<const Strings> Strings::shared()
{
    std::lock_guard lock(stringsMutex);
    if (!sharedTable) sharedTable = std::make_shared<const Strings>(resourcesDirectory() + "/strings/en.json");
    return sharedTable;
}

void Strings::reloadShared()
{
    auto table = std::make_shared<const Strings>(resourcesDirectory() + "/strings/en.json");
    std::lock_guard lock(stringsMutex);
    sharedTable = std::move(table);
}

Strings::Strings(const std::string& file)
{
    auto content = FileManager::readFile(file);
    if (!content) {
        if (content.error().code != ENOENT)
            Log::line("Strings", "Cannot read the string table: " + content.error().message);
        return;
    }
    auto parsed = nlohmann::json::parse(*content, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object()) {
        Log::line("Strings", "Ignoring damaged string table " + file);
        return;
    }
    for (auto& [key, value] : parsed.items())
        if (value.is_string()) table_.emplace(key, value.get<std::string>());
}

std::string Strings::lookup(std::string_view key) const
{
    auto it = table_.find(std::string(key));
    return it == table_.end() ? std::string(key) : it->second;
}

std::string L(std::string_view key)
{
    return Strings::shared()->lookup(key);
}

} // namespace morvelt
