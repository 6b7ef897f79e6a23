#pragma once

#include "platform/foundation/Result.h"
#include "platform/sdl/ApplicationHost.h"

#include <string>
#include <vector>

namespace morvelt {

struct Arguments {
    HostOptions options;
    bool help = false;
    // Print the desktop entry and exit.
    bool desktopEntry = false;
    // Files (paths or file URLs) and URLs to hand over after the launch, in order.
    std::vector<std::string> inputs;
};

// morvelt [--idiom pad|phone] [--home DIR] [--screenshot FILE] [--desktop-entry] [--help] [FILE|URL]...
// After "--" every argument is a FILE or URL.
Result<Arguments> parseArguments(int argc, const char* const* argv);
std::string usage();

} // namespace morvelt
