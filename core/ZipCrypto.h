#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace morvelt {

// Traditional PKWARE encryption of zip entries (the "ZipCrypto" stream cipher), with the password's
// bytes as given (UTF-8). Ours rather than minizip's: Debian's minizip reads no encrypted entries,
// and the encryption it writes cannot be read by other tools.
class ZipCrypto {
public:
    static constexpr size_t headerSize = 12;

    explicit ZipCrypto(const std::string& password);

    void encrypt(unsigned char* data, size_t size);
    void decrypt(unsigned char* data, size_t size);

    // The encryption header that precedes an entry's data: ten random bytes and the two high bytes of
    // the entry's CRC-32, encrypted (call first, before the data).
    void makeHeader(uint32_t crc, const unsigned char random[10], unsigned char header[headerSize]);

private:
    unsigned char keyByte() const
    {
        unsigned temp = (keys_[2] & 0xFFFF) | 2;
        return static_cast<unsigned char>((temp * (temp ^ 1)) >> 8);
    }
    void updateKeys(unsigned char plain);

    uint32_t keys_[3] = {0x12345678u, 0x23456789u, 0x34567890u};
};

} // namespace morvelt
