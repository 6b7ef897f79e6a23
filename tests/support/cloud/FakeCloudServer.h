#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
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
    std::string body; // the first bodyLogLimit bytes (of a multipart body: of its parts)
    size_t bodySize = 0;

    std::optional<std::string> header(const std::string& name) const; // any case
};

// One part of a multipart/form-data body, in its own file.
struct CloudBodyPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string file;
    uint64_t size = 0;
};

// A request as an endpoint sees it: cpp-httplib's request (method, path, headers; `params` holds the
// query and the fields of a url-encoded form body) whose body arrived in a file as it came in, never
// whole in memory (`body` stays empty). A multipart/form-data body arrives as one file per part.
// The files are removed after the endpoint answers, unless it moved them away (takeBody).
struct CloudRequest : httplib::Request {
    std::string bodyFile; // empty for a GET and for a multipart body
    uint64_t bodySize = 0;
    std::vector<CloudBodyPart> parts;

    // The whole body read from its file: for small bodies (JSON, forms), never for uploads.
    std::string text() const;
    // Moves the body's file to `path` (same file system): an upload lands without a copy.
    bool takeBody(const std::string& path) const;
    // Writes the body into the file `path` at `offset` (the file is made when missing), in pieces: the
    // parts of an upload session land in one file.
    bool writeBodyInto(const std::string& path, uint64_t offset) const;
};

// What a scripted fault does to one call of an endpoint: answers `status` with `body` (the service's
// own error form) and "Retry-After", without running the endpoint; or, with `cutAfter`, runs it and
// sends only that many bytes of its body, then closes the connection; or, with `during`, runs that (on
// the server's thread) while the call is in flight, then the endpoint as usual.
struct CloudFault {
    int status = 0;
    std::string body;
    std::string contentType = "application/json";
    std::optional<int> retryAfter;
    std::optional<size_t> cutAfter;
    std::function<void()> during;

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
    static CloudFault whileAnswering(std::function<void()> happen)
    {
        CloudFault fault;
        fault.during = std::move(happen);
        return fault;
    }
};

// An HTTPS server for the cloud clients' tests, on cpp-httplib: 127.0.0.1 on a free port, the per-run
// test CA's certificate, a store folder on disk (removed with the server), a log of every request and
// scripted faults. Services (FakeDropbox...) add their endpoints before start(). Endpoints run on the
// server's threads; what they share is theirs to lock.
class FakeCloudServer {
public:
    // Handlers written for `const httplib::Request&` fit too (they see no body).
    using Handler = std::function<void(const CloudRequest&, httplib::Response&)>;

    static constexpr size_t bodyLogLimit = 4096;

    FakeCloudServer();
    virtual ~FakeCloudServer();
    FakeCloudServer(const FakeCloudServer&) = delete;
    FakeCloudServer& operator=(const FakeCloudServer&) = delete;

    // Adds an endpoint (`path` is a regular expression, as cpp-httplib takes it); only before start().
    // A cut fault cuts whatever body the handler answers (set_content, sendFile or a provider).
    void on(const std::string& method, const std::string& path, Handler handler);
    // Answers `file`'s bytes, read in pieces as the client takes them; false (nothing set) when it
    // cannot be opened. The file may be replaced or removed meanwhile: the open one is sent.
    static bool sendFile(httplib::Response& response, const std::string& file,
                         const std::string& contentType = "application/octet-stream");
    // An authorize page's answer: 302 to `redirectURI` with `code` and `state` added to its query, as
    // the services send the browser back once the user allowed access.
    static void redirectWithCode(httplib::Response& response, const std::string& redirectURI, const std::string& code,
                                 const std::string& state);
    // A loopback redirect URI (http://127.0.0.1:PORT/...), the only kind the desktop sign-ins use.
    static bool isLoopbackRedirect(const std::string& redirectURI);
    // Starts answering and returns once the server listens (the port is bound in the constructor, so a
    // client may connect at once).
    void start();
    void stop();

    int port() const { return port_; }
    std::string baseURL() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // The service's files (the server's to lay out); bodies arrive outside it, on the same file system.
    const std::string& storeFolder() const { return storeFolder_; }
    // A fresh path beside the arriving bodies (outside the store), for files a service keeps between
    // calls, such as an upload session's bytes; removed with the server.
    std::string newScratchFile();

    // The next `count` calls of `path` get `fault`.
    void failNext(const std::string& path, int count, CloudFault fault);
    // The same for calls of `method` whose path starts with `pathPrefix`, once `skip` of them went through.
    void failNextStartingWith(const std::string& method, const std::string& pathPrefix, int count, CloudFault fault,
                              int skip = 0);
    // Drops every scripted fault not yet met.
    void clearFaults();
    std::vector<CloudRequestRecord> requests() const;
    // Logged calls of `path`.
    size_t callCount(const std::string& path) const;
    void clearLog();

private:
    // Reads the body into files of the incoming folder; false when it could not be received.
    bool receiveBody(CloudRequest& request, const httplib::ContentReader& reader, std::string& head);
    // Logs the request, then answers a pending fault or runs the handler, cutting its body if asked.
    void answer(const CloudRequest& request, const std::string& head, const Handler& handler,
                httplib::Response& response);
    // The pending fault the request meets, used up (a skipped call is counted); the lock is held.
    std::optional<CloudFault> takeFault(const httplib::Request& request);
    static void cutBody(httplib::Response& response, size_t cutAfter);

    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::string rootFolder_;
    std::string storeFolder_;
    std::string incomingFolder_;
    std::atomic<uint64_t> bodyCount_{0};
    mutable std::mutex mutex_;
    std::vector<CloudRequestRecord> log_;
    std::map<std::string, std::vector<CloudFault>> faults_;
    struct PrefixFault {
        std::string method, pathPrefix;
        int skip;
        CloudFault fault;
    };
    std::vector<PrefixFault> prefixFaults_;
};

} // namespace morvelt::testing
