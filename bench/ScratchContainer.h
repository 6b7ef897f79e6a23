#pragma once

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace morvelt::bench {

// A container of its own in a temporary folder, made current while it lives, so that a harness leaves
// nothing in the user's.
class ScratchContainer {
public:
    explicit ScratchContainer(const std::string& prefix)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) return;
        home_ = pattern;
        if (auto container = Container::open(home_)) Container::setCurrent(*container);
    }
    ~ScratchContainer()
    {
        if (!home_.empty()) (void)FileManager::removeItem(home_);
    }
    ScratchContainer(const ScratchContainer&) = delete;
    ScratchContainer& operator=(const ScratchContainer&) = delete;

private:
    std::string home_;
};

} // namespace morvelt::bench
