#pragma once

#include <httplib.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace morvelt::testing {

// A request as a fake cloud service logged it, before answering.
struct CloudRequestRecord {
    std::string method;
    std::string target; // as sent: the escaped path and the query in its order
    std::string path; // without the query
    std::multimap<std::string, std::string> params; // the query (and form fields of a form body)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // the first bodyLogLimit bytes
    size_t bodySize = 0;

    std::optional<std::string> header(const std::string& name) const; // any case
};

// What a scripted fault does to one call of an endpoint: answers `status` with `body` (the service's
// own error form) and "Retry-After", without running the endpoint; or, with `cutAfter`, runs it and
// sends only that many bytes of its body, then closes the connection.
struct CloudFault {
    int status = 0;
    std::string body;
    std::string contentType = "application/json";
    std::optional<int> retryAfter;
    std::optional<size_t> cutAfter;

    static CloudFault answer(int status, std::string body, std::optional<int> retryAfter = std::nullopt)
    {
        CloudFault fault;
        fault.status = status;
        fault.body = std::move(body);
        fault.retryAfter = retryAfter;
        return fault;
    }
    static CloudFault cut(size_t after)
    {
        CloudFault fault;
        fault.cutAfter = after;
        return fault;
    }
};

// An HTTPS server for the cloud clients' tests, on cpp-httplib: 127.0.0.1 on a free port, the per-run
// test CA's certificate, a store folder on disk (removed with the server), a log of every request and
// scripted faults. Services (FakeDropbox...) add their endpoints before start(). Endpoints run on the
// server's threads; what they share is theirs to lock.
class FakeCloudServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // An endpoint that reads its body itself, in pieces (large uploads never sit in memory).
    using StreamHandler =
        std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader&)>;

    // An endpoint answered with the bytes of a file, read in pieces: the handler gives the file's path,
    // or none once it set another answer itself.
    using FileHandler = std::function<std::optional<std::string>(const httplib::Request&, httplib::Response&)>;

    static constexpr size_t bodyLogLimit = 4096;

    FakeCloudServer();
    virtual ~FakeCloudServer();
    FakeCloudServer(const FakeCloudServer&) = delete;
    FakeCloudServer& operator=(const FakeCloudServer&) = delete;

    // Adds an endpoint (`path` is a regular expression, as cpp-httplib takes it); only before start().
    // A cut fault cuts the body the handler set with set_content.
    void on(const std::string& method, const std::string& path, Handler handler);
    void onStream(const std::string& method, const std::string& path, StreamHandler handler);
    // A cut fault cuts the file's bytes.
    void onFile(const std::string& method, const std::string& path, FileHandler handler);
    // Starts answering (the port is bound in the constructor, so a client may connect at once).
    void start();
    void stop();

    int port() const { return port_; }
    std::string baseURL() const { return "https://127.0.0.1:" + std::to_string(port_); }
    const std::string& storeFolder() const { return storeFolder_; }

    // The next `count` calls of `path` get `fault`.
    void failNext(const std::string& path, int count, CloudFault fault);
    // The same for calls of `method` whose path starts with `pathPrefix`, once `skip` of them went through.
    void failNextStartingWith(const std::string& method, const std::string& pathPrefix, int count, CloudFault fault,
                              int skip = 0);
    std::vector<CloudRequestRecord> requests() const;
    // Logged calls of `path`.
    size_t callCount(const std::string& path) const;
    void clearLog();

private:
    struct PrefixFault {
        std::string method, pathPrefix;
        int skip;
        CloudFault fault;
    };
    // The fault the request meets; with `take`, it is used up (and a skip counted).
    std::optional<CloudFault> faultFor(const httplib::Request& request, bool take);
    // Logs the request and answers a pending fault; true when a fault answered it.
    bool logAndFault(const httplib::Request& request, const std::string& body, size_t bodySize,
                     httplib::Response& response, std::optional<size_t>& cutAfter);
    static void cutBody(httplib::Response& response, size_t cutAfter);

    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::string storeFolder_;
    mutable std::mutex mutex_;
    std::vector<CloudRequestRecord> log_;
    std::map<std::string, std::vector<CloudFault>> faults_;
    std::vector<PrefixFault> prefixFaults_;
};

} // namespace morvelt::testing
