#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvelt {

enum class ReplaceExisting { No, Yes };

// What URLConnection sends and how it treats the answer. A plain value; copy freely (copies share the
// body's bytes, so a large body is never duplicated on its way to the network thread).
class URLRequest {
public:
    explicit URLRequest(std::string url) : url_(std::move(url)) {}

    const std::string& url() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }

    const std::string& method() const { return method_; }
    void setMethod(std::string method) { method_ = std::move(method); }

    // Header fields in the order set; setting a name again (any case) replaces its value.
    const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
    void setValue(const std::string& value, const std::string& field);
    std::optional<std::string> value(const std::string& field) const;
    void removeValue(const std::string& field);

    // The body: bytes held here, or a file streamed while sending (never read whole into memory),
    // whole or only `length` bytes from `offset` (a file shorter than that fails the request).
    const std::string& body() const;
    void setBody(std::string body);
    const std::optional<std::string>& bodyFile() const { return bodyFile_; }
    void setBodyFile(std::string path);
    void setBodyFile(std::string path, uint64_t offset, uint64_t length);
    struct ByteRange {
        uint64_t offset = 0;
        uint64_t length = 0;
    };
    const std::optional<ByteRange>& bodyFileRange() const { return bodyFileRange_; }
    void clearBody();

    // Redirects are followed only when asked (https only, at most five, credentials and
    // "Authorization" kept to the same host and port); otherwise a 3xx answer is reported as it is.
    bool followsRedirects() const { return followsRedirects_; }
    void setFollowsRedirects(bool follow) { followsRedirects_ = follow; }

    // Seconds to establish the connection (TLS included), and seconds without any byte moving
    // before the request fails.
    double connectTimeout() const { return connectTimeout_; }
    void setConnectTimeout(double seconds) { connectTimeout_ = seconds; }
    double stallTimeout() const { return stallTimeout_; }
    void setStallTimeout(double seconds) { stallTimeout_ = seconds; }

    // Where a 2xx answer's body goes: by default to the delegate in pieces (at most
    // maximumMemoryBytes() in all, else the request fails); with a destination file, into a
    // DownloadFile that takes the destination's name when the body is complete. Other statuses always come
    // to the delegate.
    const std::optional<std::string>& destinationFile() const { return destinationFile_; }
    ReplaceExisting replacesDestination() const { return replaceDestination_; }
    // For a destination that is not replaced: the names the body takes in turn, in the destination's
    // folder, while the name it would take is taken (the name of try 1, 2...; an empty name gives up).
    // Without them a taken name fails the request.
    using ClashNames = std::function<std::string(int attempt)>;
    const ClashNames& destinationClashNames() const { return destinationClashNames_; }
    void setDestinationFile(std::string path, ReplaceExisting replace, ClashNames clashNames = {});
    uint64_t maximumMemoryBytes() const { return maximumMemoryBytes_; }
    void setMaximumMemoryBytes(uint64_t bytes) { maximumMemoryBytes_ = bytes; }

    static constexpr uint64_t defaultMaximumMemoryBytes = uint64_t(256) << 20;

private:
    std::string url_;
    std::string method_ = "GET";
    std::vector<std::pair<std::string, std::string>> headers_;
    std::shared_ptr<const std::string> body_;
    std::optional<std::string> bodyFile_;
    std::optional<ByteRange> bodyFileRange_;
    bool followsRedirects_ = false;
    double connectTimeout_ = 30;
    double stallTimeout_ = 60;
    std::optional<std::string> destinationFile_;
    ReplaceExisting replaceDestination_ = ReplaceExisting::Yes;
    ClashNames destinationClashNames_;
    uint64_t maximumMemoryBytes_ = defaultMaximumMemoryBytes;
};

} // namespace morvelt
