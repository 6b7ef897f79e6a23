/*
 * Typed reads without throwing. Each accessor passes a type test to member, which answers the
 * member or null and clears ok_ on a mismatch, so failures pile up until ok() or checked() is
 * asked.
 */
#include "cloud/common/JsonFields.h"

#include "platform/foundation/Log.h"

#include <nlohmann/json.hpp>

namespace morvelt {

// A non-object starts the reader failed, and it stays failed.
JsonFields::JsonFields(const nlohmann::json& object) : object_(object), ok_(object.is_object()) {}

const nlohmann::json* JsonFields::member(const char* name, bool (*fits)(const nlohmann::json&))
{
    // Absent and null members give the fallback and leave ok_ as it is.
    if (!has(name)) return nullptr;
    auto it = object_.find(name);
    if (fits(*it)) return &*it;
    ok_ = false;
    return nullptr;
}

nlohmann::json JsonFields::parse(const std::string& body)
{
    // With exceptions off, a body that does not parse gives a discarded value, and a reader built
    // on it starts failed.
    return nlohmann::json::parse(body, nullptr, false);
}

bool JsonFields::okOrLog(const char* reader, const char* what) const
{
    if (!ok_) Log::line(reader, std::string("An answer of the wrong shape: ") + what);
    return ok_;
}

bool JsonFields::has(const char* name) const
{
    if (!object_.is_object()) return false;
    auto it = object_.find(name);
    return it != object_.end() && !it->is_null();
}

std::string JsonFields::text(const char* name, std::string fallback)
{
    auto value = member(name, [](const nlohmann::json& v) { return v.is_string(); });
    return value ? value->get<std::string>() : fallback;
}

bool JsonFields::flag(const char* name, bool fallback)
{
    auto value = member(name, [](const nlohmann::json& v) { return v.is_boolean(); });
    return value ? value->get<bool>() : fallback;
}

uint64_t JsonFields::count(const char* name, uint64_t fallback)
{
    // Only non-negative integers fit; -1 or 1.5 fail the reader.
    auto value = member(name, [](const nlohmann::json& v) { return v.is_number_unsigned(); });
    return value ? value->get<uint64_t>() : fallback;
}

double JsonFields::number(const char* name, double fallback)
{
    // Any JSON number fits, integers included, and is read as a double.
    auto value = member(name, [](const nlohmann::json& v) { return v.is_number(); });
    return value ? value->get<double>() : fallback;
}

const nlohmann::json* JsonFields::object(const char* name)
{
    return member(name, [](const nlohmann::json& v) { return v.is_object(); });
}

const nlohmann::json* JsonFields::array(const char* name)
{
    return member(name, [](const nlohmann::json& v) { return v.is_array(); });
}

} // namespace morvelt
