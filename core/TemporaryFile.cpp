#include "core/TemporaryFile.h"

#include "platform/foundation/FileManager.h"

#include <cerrno>
#include <fcntl.h>
#include <random>

namespace morvelt {

std::optional<TemporaryFile> createTemporaryFile(int dirFd, const std::string& prefix, const std::string& suffix)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = prefix + std::to_string(random() % 1000000000ULL) + suffix;
        int fd = FileManager::faultInjected()
            ? -1
            : openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return TemporaryFile{FileDescriptor(fd), std::move(name)};
        if (errno != EEXIST) break;
    }
    return std::nullopt;
}

} // namespace morvelt
