#pragma once

#include <cstddef>

namespace morvelt {

// Calls of getrandom() that may be interrupted in a row before kernelRandomBytes gives up.
inline constexpr int kRandomInterruptionLimit = 100;

// Fills `bytes` from the kernel's random source (getrandom). False when the kernel refuses (no
// getrandom, or an error other than an interruption) or after kRandomInterruptionLimit interrupted
// calls in a row; `bytes` are then not all filled.
bool kernelRandomBytes(unsigned char* bytes, size_t count);

// Fills `bytes` with random bytes: from the kernel's source, and when that fails from the C++ library's
// random device (the CPU's generator, or the kernel's source read another way). Throws what the random
// device throws when it has no source either.
void randomBytes(unsigned char* bytes, size_t count);

} // namespace morvelt
