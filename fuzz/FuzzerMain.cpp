// The libFuzzer entry points of one target; MORVELT_FUZZ_CHECK names its check (fuzz/Checks.h).
#include "fuzz/Checks.h"
#include "platform/foundation/Log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The readers log every entry they refuse; millions of runs would drown the fuzzer's own output.
    morvelt::Log::setSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto findings = morvelt::fuzz::MORVELT_FUZZ_CHECK(std::string_view(reinterpret_cast<const char*>(data), size));
    if (findings.empty()) return 0;
    for (auto& finding : findings) std::fprintf(stderr, "broken invariant: %s\n", finding.c_str());
    std::abort(); // libFuzzer saves the input as a crash
}
