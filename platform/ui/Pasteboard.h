#pragma once

#include <memory>
#include <string>

namespace morvelt {

// The desktop's text clipboard as text inputs use it (copy, cut, paste). The general pasteboard is an
// in-memory one until a window host installs the desktop's; tests use the in-memory one. Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // The text on the clipboard; empty when it holds none.
    virtual std::string string() const = 0;
    virtual void setString(const std::string& text) = 0;

    static Pasteboard& general();
    // Installs `pasteboard` as the general one; nullptr puts back a fresh in-memory pasteboard.
    static void setGeneral(std::shared_ptr<Pasteboard> pasteboard);
};

} // namespace morvelt
