/*
 * Implements the traditional PKWARE stream cipher with three 32-bit keys: the constructor runs
 * each password byte through updateKeys. Then encrypt and decrypt XOR each byte with keyByte() and
 * advance the keys with the plaintext byte. One object therefore has to see the header and then
 * the entry's data in order, with no byte skipped or repeated.
 */
#include "core/ZipCrypto.h"

#include <zlib.h>

namespace morvelt {

namespace {

uint32_t crcByte(uint32_t crc, unsigned char b)
{
    static const z_crc_t* table = get_crc_table();
    return static_cast<uint32_t>(table[(crc ^ b) & 0xFF]) ^ (crc >> 8);
}

} // namespace

ZipCrypto::ZipCrypto(const std::string& password)
{
    for (unsigned char c : password) updateKeys(c);
}

void ZipCrypto::updateKeys(unsigned char plain)
{
    keys_[0] = crcByte(keys_[0], plain);
    keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
    keys_[2] = crcByte(keys_[2], static_cast<unsigned char>(keys_[1] >> 24));
}

void ZipCrypto::encrypt(unsigned char* data, size_t size)
{
    for (size_t i = 0; i < size; i++) {
        unsigned char plain = data[i];
        data[i] = plain ^ keyByte();
        updateKeys(plain);
    }
}

void ZipCrypto::decrypt(unsigned char* data, size_t size)
{
    for (size_t i = 0; i < size; i++) {
        data[i] ^= keyByte();
        // The keys advance with the decrypted byte, just as encrypt advances them with the
        // original byte, so both sides stay in step.
        updateKeys(data[i]);
    }
}

void ZipCrypto::makeHeader(uint32_t crc, const unsigned char random[10], unsigned char header[headerSize])
{
    for (int i = 0; i < 10; i++) header[i] = random[i];
    header[10] = static_cast<unsigned char>(crc >> 16);
    header[11] = static_cast<unsigned char>(crc >> 24);
    encrypt(header, headerSize);
}

} // namespace morvelt
