#pragma once

#include <string>

namespace morvelt {

// A container of its own in a temporary folder ($TMPDIR, else /tmp), made the current one and removed
// with this object, so that a command-line harness leaves nothing in the user's.
class ScratchContainer {
public:
    explicit ScratchContainer(const std::string& tool);
    ~ScratchContainer();
    ScratchContainer(const ScratchContainer&) = delete;
    ScratchContainer& operator=(const ScratchContainer&) = delete;

private:
    std::string home_;
};

} // namespace morvelt
