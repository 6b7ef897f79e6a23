/*
 * Builds two lookup tables from a mime.types file: each line gives a type, then its extensions,
 * with text after '#' dropped and everything lowercased. Lookups lowercase their key too.
 */
#include "platform/foundation/Mime.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace morvelt {

namespace {

std::string lowercase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace

const Mime& Mime::shared()
{
    // Read once, on first use; a missing file leaves both tables empty.
    static const Mime table("/etc/mime.types");
    return table;
}

Mime::Mime(const std::string& mimeTypesFile)
{
    std::ifstream file(mimeTypesFile);
    std::string line;
    while (std::getline(file, line)) {
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string type, extension;
        // Lines whose first word has no '/', blank lines included, are skipped.
        if (!(words >> type) || type.find('/') == std::string::npos) continue;
        type = lowercase(type);
        while (words >> extension) {
            extension = lowercase(extension);
            // emplace keeps the first entry for a key, so a repeated extension keeps its first
            // type and a type keeps its first extension.
            typeByExtension_.emplace(extension, type);
            extensionByType_.emplace(type, extension);
        }
    }
}

std::string Mime::typeForExtension(std::string_view extension) const
{
    auto it = typeByExtension_.find(lowercase(extension));
    // Unknown extensions fall back to defaultType.
    return it == typeByExtension_.end() ? defaultType : it->second;
}

std::optional<std::string> Mime::extensionForType(std::string_view type) const
{
    auto it = extensionByType_.find(lowercase(type));
    if (it == extensionByType_.end()) return std::nullopt;
    return it->second;
}

} // namespace morvelt
