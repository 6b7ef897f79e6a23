/*
 * Makes a uniquely named folder under $TMPDIR (or /tmp when unset or empty) and makes it the
 * current container if it opens. The destructor removes it; if mkdtemp fails, nothing is set or
 * removed.
 */
#include "bench/support/ScratchContainer.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"

#include <cstdlib>
#include <unistd.h>

namespace morvelt {

ScratchContainer::ScratchContainer(const std::string& tool)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + tool + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    home_ = pattern;
    if (auto container = Container::open(home_)) Container::setCurrent(*container);
}

ScratchContainer::~ScratchContainer()
{
    if (!home_.empty()) (void)FileManager::removeItem(home_);
}

} // namespace morvelt
