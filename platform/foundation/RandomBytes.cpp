/*
 * Fills buffers with random bytes, taking them from getrandom in a loop and, when that gives up,
 * from std::random_device instead.
 */
#include "platform/foundation/RandomBytes.h"

#include <cerrno>
#include <random>
#include <sys/random.h>

namespace morvelt {

bool kernelRandomBytes(unsigned char* bytes, size_t count)
{
    size_t filled = 0;
    int interrupted = 0;
    while (filled < count) {
        const ssize_t n = ::getrandom(bytes + filled, count - filled, 0);
        if (n > 0) {
            filled += size_t(n);
            // The count resets on progress, so only consecutive calls that are interrupted, or
            // return nothing, reach the limit.
            interrupted = 0;
            continue;
        }
        if (n < 0 && errno != EINTR) return false;
        if (++interrupted >= kRandomInterruptionLimit) return false; // interrupted, or given nothing
    }
    return true;
}

void randomBytes(unsigned char* bytes, size_t count)
{
    if (kernelRandomBytes(bytes, count)) return;
    std::random_device device;
    // The whole buffer is refilled, overwriting any bytes getrandom delivered, and each device()
    // result is cut to its low byte.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<unsigned char>(device());
}

} // namespace morvelt
