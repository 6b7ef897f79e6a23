#pragma once

#include <map>
#include <string>
#include <string_view>

namespace morvelt {

// The items of a keychain file: a JSON object of names to texts.
struct KeychainFileItems {
    std::map<std::string, std::string> readable;
    // Something in the file could not be read: an item whose name or value is not text (a byte that is
    // not UTF-8, another type), or the object itself (a trailing comma, a cut-off end). Items before the
    // fault, and after it where the structure allows, are still read.
    bool damaged = false;

    static KeychainFileItems read(std::string_view text);
};

} // namespace morvelt
