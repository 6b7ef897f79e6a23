#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace morvelt {

// A random (version 4) universally unique identifier.
class UUID {
public:
    // Drawn from the kernel's random source. Thread-safe.
    static UUID random();

    // 36 characters, upper-case hex in groups 8-4-4-4-12 ("E621E1F8-C36C-495A-93FC-0C247A3E6E5F").
    std::string UUIDString() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }

private:
    std::array<uint8_t, 16> bytes_{};
};

} // namespace morvelt
