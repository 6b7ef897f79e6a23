#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace morvelt {

// One line per message on stderr, the reporting class's name first ("FileVC: No files to paste").
// Never pass secrets (passwords, tokens) here. Thread-safe.
class Log {
public:
    static void line(std::string_view who, std::string_view message);

    // Tests capture lines instead of writing them to stderr; an empty sink restores stderr.
    using Sink = std::function<void(const std::string&)>;
    static void setSink(Sink sink);
};

} // namespace morvelt
