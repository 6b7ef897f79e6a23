/*
 * Finds a response header by name with strcasecmp, answering the first match's value or nothing.
 */
#include "platform/net/URLResponse.h"

#include <strings.h>

namespace morvelt {

std::optional<std::string> URLResponse::value(const std::string& field) const
{
    for (auto& [name, value] : headers)
        if (::strcasecmp(name.c_str(), field.c_str()) == 0) return value;
    return std::nullopt;
}

} // namespace morvelt
