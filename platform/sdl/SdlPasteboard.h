#pragma once

#include "platform/ui/Pasteboard.h"

namespace morvelt {

// The desktop's clipboard through SDL; needs SDL's video subsystem, which the window host starts.
class SdlPasteboard final : public Pasteboard {
public:
    std::string string() const override;
    void setString(const std::string& text) override;
};

} // namespace morvelt
