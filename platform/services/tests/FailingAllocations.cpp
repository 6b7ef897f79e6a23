/*
 * Replaces global operator new so tests can make big allocations fail: each guard sets a
 * per-thread byte threshold and restores the previous one when destroyed, so guards nest, and
 * every refusal is counted per thread.
 */
#include "platform/services/tests/FailingAllocations.h"

#include <cstdlib>
#include <new>

namespace {

thread_local size_t failFrom = 0; // 0: no allocation fails
thread_local size_t failures = 0;

} // namespace

namespace morvelt::testing {

FailingAllocations::FailingAllocations(size_t smallest) : previous_(failFrom)
{
    failFrom = smallest;
}

FailingAllocations::~FailingAllocations()
{
    failFrom = previous_;
}

size_t FailingAllocations::failed()
{
    return failures;
}

} // namespace morvelt::testing

void* operator new(size_t size)
{
    if (failFrom && size >= failFrom) {
        ++failures;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, so a zero-byte request asks for one byte instead.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
