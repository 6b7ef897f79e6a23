#pragma once

#include "platform/foundation/FileManager.h"

#include <cstdlib>
#include <string>

namespace morvelt::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it when the test ends.
class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvelt-test-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder()
    {
        if (!path_.empty()) (void)FileManager::removeItem(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace morvelt::testing
