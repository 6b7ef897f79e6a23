#pragma once

#include <string>
#include <vector>

namespace morvelt {

class Container;

// The FILEs and URLs of the command line. Before they leave this process (to the running instance or
// to the launch) each becomes either an absolute path or a URL: an existing file, a path-like text or
// a file URL becomes the absolute path of the file; another text with a scheme stays a URL.
std::vector<std::string> normalizedInputs(const std::vector<std::string>& inputs, const std::string& workingDirectory);

// Hands the normalized inputs to the application in order: a path is copied into the hand-over folder
// like a dropped file (never moved from its place), a URL goes to the application's URL hand-over.
// Main thread only, after the launch.
void handOverInputs(const std::vector<std::string>& inputs, const Container& container);

} // namespace morvelt
