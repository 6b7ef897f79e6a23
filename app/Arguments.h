#pragma once

#include "platform/foundation/Result.h"
#include "platform/sdl/ApplicationHost.h"

#include <string>

namespace morvelt {

struct Arguments {
    HostOptions options;
    bool help = false;
};

// morvelt [--idiom pad|phone] [--home DIR] [--screenshot FILE] [--help]
Result<Arguments> parseArguments(int argc, const char* const* argv);
std::string usage();

} // namespace morvelt
