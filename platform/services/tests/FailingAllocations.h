#pragma once

#include <cstddef>

namespace morvelt::testing {

// While one lives, on its thread, every allocation through operator new of at least `smallest` bytes
// throws std::bad_alloc, as when memory runs out (the test program replaces the global operator new).
class FailingAllocations {
public:
    explicit FailingAllocations(size_t smallest);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
    // How many allocations failed so far on this thread.
    static size_t failed();

private:
    size_t previous_;
};

} // namespace morvelt::testing
