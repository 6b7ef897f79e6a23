/*
 * Draws names of the form prefix, random digits (at most nine), suffix, and lets a claim callback
 * try each one, retrying only while the name is taken; createTemporaryFile's callback opens each
 * name exclusively, without following a link, and keeps the descriptor that succeeded.
 */
#include "core/TemporaryFile.h"

#include "platform/foundation/FileManager.h"

#include <cerrno>
#include <fcntl.h>
#include <random>

namespace morvelt {

std::optional<std::string> claimTemporaryName(const std::string& prefix, const std::string& suffix,
                                              const std::function<bool(const std::string& name)>& claim)
{
    // Seeded once per thread, so threads never share the generator.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = prefix + std::to_string(random() % 1000000000ULL) + suffix;
        if (claim(name)) return name;
        // Any error other than EEXIST would come back with other digits too, so the search ends
        // here.
        if (errno != EEXIST) break;
    }
    return std::nullopt;
}

std::optional<TemporaryFile> createTemporaryFile(int dirFd, const std::string& prefix, const std::string& suffix)
{
    FileDescriptor fd;
    auto name = claimTemporaryName(prefix, suffix, [&](const std::string& candidate) {
        fd.reset(FileManager::faultInjected()
                     ? -1
                     : openat(dirFd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        return fd.valid();
    });
    if (!name) return std::nullopt;
    return TemporaryFile{std::move(fd), std::move(*name)};
}

} // namespace morvelt
