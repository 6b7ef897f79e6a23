#pragma once

#include "browser/FolderVC.h"
#include "browser/tests/BrowserTestSupport.h"
#include "shell/tests/ShellTestSupport.h"

#include "core/tests/ZipTestSupport.h" // writeFile, run, shellQuoted

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/tests/TreeSnapshot.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvelt::testing {

using FolderEnvironment = BasicBrowserEnvironment<FolderVC>;

// Lets the storage work and its reports run to the end: the worker blocks, then what they hand to the
// main queue, until the browser has nothing outstanding.
template<typename Env>
void settle(Env& env)
{
    for (int round = 0; round < 50; ++round) {
        waitForGlobalQueues();
        env.driver.layout();
        if (env.store->progressActionCounter() == 0) {
            waitForGlobalQueues();
            env.driver.layout();
            return;
        }
    }
}

// The names in `folder`, sorted, space-separated.
inline std::string namesIn(const std::string& folder)
{
    auto names = FileManager::contentsOfDirectory(folder);
    if (!names) return "<unreadable>";
    std::sort(names->begin(), names->end());
    std::string out;
    for (const auto& name : *names) out += (out.empty() ? "" : " ") + name;
    return out;
}

inline void makeLink(const std::string& target, const std::string& path)
{
    if (::symlink(target.c_str(), path.c_str()) != 0) std::abort();
}

// The names of the current listing, sorted, space-separated.
template<typename Store>
std::string sortedListing(const Store& store)
{
    std::vector<std::string> names;
    if (store.currentFileList())
        for (const auto& file : *store.currentFileList()) names.push_back(file->displayName());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}

// The names of the current listing, sorted, folders with a closing "/", space-separated; "(none)"
// before there is a listing.
template<typename Store>
std::string markedListing(const Store& store)
{
    if (!store.currentFileList()) return "(none)";
    std::vector<std::string> names;
    for (const auto& file : *store.currentFileList())
        names.push_back(file->displayName() + (file->isFolder() ? "/" : ""));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const auto& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
}

// Log lines while it lives (workers log too).
class LogCapture {
public:
    LogCapture()
    {
        Log::setSink([this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~LogCapture() { Log::setSink({}); }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace morvelt::testing
