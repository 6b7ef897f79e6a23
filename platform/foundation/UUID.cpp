#include "platform/foundation/UUID.h"

#include "platform/foundation/RandomBytes.h"

namespace morvelt {

UUID UUID::random()
{
    UUID uuid;
    randomBytes(uuid.bytes_.data(), uuid.bytes_.size());
    uuid.bytes_[6] = uint8_t((uuid.bytes_[6] & 0x0F) | 0x40); // version 4
    uuid.bytes_[8] = uint8_t((uuid.bytes_[8] & 0x3F) | 0x80); // RFC 4122 variant
    return uuid;
}

std::string UUID::UUIDString() const
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes_.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0xF]);
    }
    return text;
}

} // namespace morvelt
