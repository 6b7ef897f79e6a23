/*
 * Keeps a request's header fields in order, with names compared case-insensitively by one shared
 * helper when setting, reading and removing a field. Keeps at most one kind of body: bytes behind
 * a const shared_ptr, or a file path with an optional byte range. Each body setter clears the
 * other kind, so the two are never set together.
 */
#include "platform/net/URLRequest.h"

#include <strings.h>

namespace morvelt {

namespace {
// The lengths must match first, so strncasecmp over a.size() bytes covers all of both names:
// "content-type" matches "Content-Type" but not "Content-Types".
bool sameField(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}
} // namespace

void URLRequest::setValue(const std::string& value, const std::string& field)
{
    // The first match is overwritten in place and keeps its position; an unknown field is appended
    // with its name spelled as given.
    for (auto& [name, old] : headers_) {
        if (sameField(name, field)) {
            old = value;
            return;
        }
    }
    headers_.emplace_back(field, value);
}

std::optional<std::string> URLRequest::value(const std::string& field) const
{
    for (auto& [name, value] : headers_)
        if (sameField(name, field)) return value;
    return std::nullopt;
}

void URLRequest::removeValue(const std::string& field)
{
    std::erase_if(headers_, [&](auto& header) { return sameField(header.first, field); });
}

const std::string& URLRequest::body() const
{
    static const std::string none;
    return body_ ? *body_ : none;
}

void URLRequest::setBody(std::string body)
{
    // An empty body is kept as a null pointer, so body() then returns the static empty string;
    // setting bytes also drops any body file and its range.
    body_ = body.empty() ? nullptr : std::make_shared<const std::string>(std::move(body));
    bodyFile_.reset();
    bodyFileRange_.reset();
}

void URLRequest::setBodyFile(std::string path)
{
    bodyFile_ = std::move(path);
    bodyFileRange_.reset();
    body_.reset();
}

void URLRequest::setBodyFile(std::string path, uint64_t offset, uint64_t length)
{
    setBodyFile(std::move(path));
    // The range is set after the call because setBodyFile(path) resets it.
    bodyFileRange_ = ByteRange{offset, length};
}

void URLRequest::clearBody()
{
    body_.reset();
    bodyFile_.reset();
    bodyFileRange_.reset();
}

void URLRequest::setDestinationFile(std::string path, ReplaceExisting replace, ClashNames clashNames)
{
    destinationFile_ = std::move(path);
    replaceDestination_ = replace;
    destinationClashNames_ = std::move(clashNames);
}

} // namespace morvelt
