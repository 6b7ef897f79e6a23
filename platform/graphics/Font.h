#pragma once

#include <string>

namespace morvelt {

// A font by family, size in points and weight. "Helvetica" and the system font resolve to installed
// fonts when text is laid out (see TextMetrics).
struct Font {
    std::string family = "Helvetica";
    double size = 17;
    bool bold = false;

    static Font systemFont(double size) { return {"System", size, false}; }
    static Font boldSystemFont(double size) { return {"System", size, true}; }
    static Font named(std::string family, double size, bool bold = false) { return {std::move(family), size, bold}; }
    Font withSize(double s) const { return {family, s, bold}; }
    bool operator==(const Font&) const = default;
};

} // namespace morvelt
