#include "platform/foundation/KeychainFileItems.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace morvelt {

namespace {

// Reads a damaged file item by item: each name and text value is decoded on its own, so one bad item
// loses only itself. Stops where the structure ends or cannot be followed.
class LenientReader {
public:
    explicit LenientReader(std::string_view text) : text_(text) {}

    void readInto(std::map<std::string, std::string>& items)
    {
        if (!take('{')) return;
        for (;;) {
            if (take('}')) return;
            auto nameToken = stringToken();
            if (!nameToken || !take(':')) return;
            auto name = decode(*nameToken);
            skipBlanks();
            std::optional<std::string> value;
            if (pos_ < text_.size() && text_[pos_] == '"') {
                auto valueToken = stringToken();
                if (!valueToken) return;
                value = decode(*valueToken);
            } else if (!skipValue()) {
                return;
            }
            if (name && value) items[*name] = *value;
            if (!take(',')) return; // '}' or a fault; a trailing comma before '}' is tolerated
        }
    }

private:
    void skipBlanks()
    {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }
    bool take(char c)
    {
        skipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    // A quoted string with its quotes, escapes left as they are; nullopt when it does not end.
    std::optional<std::string_view> stringToken()
    {
        skipBlanks();
        if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
        for (size_t i = pos_ + 1; i < text_.size(); ++i) {
            if (text_[i] == '\\') {
                ++i;
            } else if (text_[i] == '"') {
                auto token = text_.substr(pos_, i + 1 - pos_);
                pos_ = i + 1;
                return token;
            }
        }
        return std::nullopt;
    }
    // Skips a value that is not a string (a number, a literal, an array or object) up to the ',' or '}'
    // that ends it; false when the text ends first.
    bool skipValue()
    {
        int depth = 0;
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '"') {
                if (!stringToken()) return false;
                continue;
            }
            if (depth == 0 && (c == ',' || c == '}')) return true;
            if (c == '{' || c == '[') ++depth;
            if ((c == '}' || c == ']') && depth > 0) --depth;
            ++pos_;
        }
        return false;
    }
    static std::optional<std::string> decode(std::string_view token)
    {
        auto parsed = nlohmann::json::parse(token, nullptr, /*allow_exceptions=*/false);
        if (!parsed.is_string()) return std::nullopt;
        return parsed.get<std::string>();
    }

    std::string_view text_;
    size_t pos_ = 0;
};

} // namespace

KeychainFileItems KeychainFileItems::read(std::string_view text)
{
    KeychainFileItems items;
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
        for (auto& [name, value] : parsed.items()) {
            if (value.is_string()) items.readable[name] = value.get<std::string>();
            else items.damaged = true;
        }
        return items;
    }
    items.damaged = true;
    LenientReader(text).readInto(items.readable);
    return items;
}

} // namespace morvelt
