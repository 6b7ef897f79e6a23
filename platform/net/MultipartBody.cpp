/*
 * Writes a multipart body into a file: the boundary-framed head, the source's bytes copied through
 * a 64 KiB buffer, then the closing delimiter. writeAll loops until every byte of each piece is
 * written.
 */
#include "platform/net/MultipartBody.h"

#include "platform/foundation/FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace morvelt {

namespace {

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // EINTR retries; a write of zero bytes counts as failure, so the loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

} // namespace

bool MultipartBody::write(const std::string& bodyFile, const std::string& boundary,
                          const std::vector<std::string>& leadingParts, const std::string& fileHeaders,
                          const std::string& sourceFile)
{
    FileDescriptor source(::open(sourceFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source.valid()) return false;
    FileDescriptor body(::open(bodyFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!body.valid()) return false;
    std::string head;
    // Each leading part follows "--boundary" CRLF and ends with CRLF. The file part's headers end
    // with a blank line before its bytes.
    for (auto& part : leadingParts) head += "--" + boundary + "\r\n" + part + "\r\n";
    head += "--" + boundary + "\r\n" + fileHeaders + "\r\n\r\n";
    if (!writeAll(body.get(), head)) return false;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(source.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!writeAll(body.get(), std::string_view(buffer, size_t(n)))) return false;
    }
    // The closing delimiter adds "--" after the boundary, and a failing close also answers NO.
    return writeAll(body.get(), "\r\n--" + boundary + "--\r\n") && body.close();
}

} // namespace morvelt
