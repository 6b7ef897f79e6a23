#include "tests/support/cloud/FakeCloudServer.h"

#include "tests/support/servers/TestCertificates.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdexcept>
#include <strings.h>

namespace morvelt::testing {

std::optional<std::string> CloudRequestRecord::header(const std::string& name) const
{
    for (const auto& [field, value] : headers)
        if (::strcasecmp(field.c_str(), name.c_str()) == 0) return value;
    return std::nullopt;
}

FakeCloudServer::FakeCloudServer()
{
    const auto& certificates = TestCertificates::shared();
    server_ =
        std::make_unique<httplib::SSLServer>(certificates.serverCertificate.c_str(), certificates.serverKey.c_str());
    if (!server_->is_valid()) throw std::runtime_error("FakeCloudServer: the TLS set-up failed");
    // One request per connection: stop() then never waits for an idle keep-alive connection.
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("FakeCloudServer: no free port");
    char folder[] = "/tmp/morvelt-fake-cloud-XXXXXX";
    if (!::mkdtemp(folder)) throw std::runtime_error("FakeCloudServer: no store folder");
    storeFolder_ = folder;
}

FakeCloudServer::~FakeCloudServer()
{
    stop();
    (void)FileManager::removeItem(storeFolder_);
}

void FakeCloudServer::start()
{
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void FakeCloudServer::stop()
{
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

void FakeCloudServer::on(const std::string& method, const std::string& path, Handler handler)
{
    auto wrapped = [this, handler](const httplib::Request& request, httplib::Response& response) {
        std::optional<size_t> cutAfter;
        if (logAndFault(request, request.body.substr(0, bodyLogLimit), request.body.size(), response, cutAfter)) return;
        handler(request, response);
        if (cutAfter) cutBody(response, *cutAfter);
    };
    if (method == "GET") server_->Get(path, wrapped);
    else if (method == "POST") server_->Post(path, wrapped);
    else if (method == "PUT") server_->Put(path, wrapped);
    else if (method == "PATCH") server_->Patch(path, wrapped);
    else if (method == "DELETE") server_->Delete(path, wrapped);
    else throw std::invalid_argument("FakeCloudServer: method " + method);
}

void FakeCloudServer::onStream(const std::string& method, const std::string& path, StreamHandler handler)
{
    auto wrapped = [this, handler](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& reader) {
        // A fault still reads the body first, so the client is never cut off while sending.
        std::optional<size_t> cutAfter;
        std::string head;
        size_t size = 0;
        auto pending = faultFor(request, false);
        if (pending && !pending->cutAfter) {
            reader([&](const char* data, size_t length) {
                if (head.size() < bodyLogLimit) head.append(data, std::min(length, bodyLogLimit - head.size()));
                size += length;
                return true;
            });
            logAndFault(request, head, size, response, cutAfter);
            return;
        }
        logAndFault(request, {}, 0, response, cutAfter);
        handler(request, response, reader);
        if (cutAfter) cutBody(response, *cutAfter);
    };
    if (method == "POST") server_->Post(path, wrapped);
    else if (method == "PUT") server_->Put(path, wrapped);
    else throw std::invalid_argument("FakeCloudServer: streamed method " + method);
}

void FakeCloudServer::onFile(const std::string& method, const std::string& path, FileHandler handler)
{
    on(method, path, [handler](const httplib::Request& request, httplib::Response& response) {
        auto file = handler(request, response);
        if (!file) return;
        auto descriptor = std::make_shared<FileDescriptor>(::open(file->c_str(), O_RDONLY | O_CLOEXEC));
        struct stat info {};
        if (!descriptor->valid() || ::fstat(descriptor->get(), &info) != 0) {
            response.status = 500;
            return;
        }
        response.set_content_provider(size_t(info.st_size), "application/octet-stream",
                                      [descriptor](size_t offset, size_t length, httplib::DataSink& sink) {
                                          char buffer[1 << 16];
                                          const ssize_t n = ::pread(descriptor->get(), buffer,
                                                                    std::min(length, sizeof buffer), off_t(offset));
                                          return n > 0 && sink.write(buffer, size_t(n));
                                      });
    });
}

bool FakeCloudServer::logAndFault(const httplib::Request& request, const std::string& body, size_t bodySize,
                                  httplib::Response& response, std::optional<size_t>& cutAfter)
{
    CloudRequestRecord record;
    record.method = request.method;
    record.target = request.target;
    record.path = request.path;
    record.params.insert(request.params.begin(), request.params.end());
    for (const auto& [field, value] : request.headers) record.headers.emplace_back(field, value);
    record.body = body;
    record.bodySize = bodySize;
    {
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(record));
    }
    auto fault = faultFor(request, true);
    if (!fault) return false;
    if (fault->cutAfter) {
        cutAfter = fault->cutAfter;
        return false;
    }
    response.status = fault->status;
    if (fault->retryAfter) response.set_header("Retry-After", std::to_string(*fault->retryAfter));
    response.set_content(fault->body, fault->contentType.c_str());
    return true;
}

std::optional<CloudFault> FakeCloudServer::faultFor(const httplib::Request& request, bool take)
{
    std::lock_guard lock(mutex_);
    auto it = faults_.find(request.path);
    if (it != faults_.end() && !it->second.empty()) {
        CloudFault fault = it->second.front();
        if (take) it->second.erase(it->second.begin());
        return fault;
    }
    for (auto prefix = prefixFaults_.begin(); prefix != prefixFaults_.end(); ++prefix) {
        if (prefix->method != request.method || !request.path.starts_with(prefix->pathPrefix)) continue;
        if (prefix->skip > 0) {
            if (take) --prefix->skip;
            return std::nullopt;
        }
        CloudFault fault = prefix->fault;
        if (take) prefixFaults_.erase(prefix);
        return fault;
    }
    return std::nullopt;
}

void FakeCloudServer::cutBody(httplib::Response& response, size_t cutAfter)
{
    if (response.content_provider_) {
        // A body read in pieces: the pieces stop at `cutAfter`.
        auto provider = std::move(response.content_provider_);
        const std::string type = response.get_header_value("Content-Type");
        response.headers.erase("Content-Type");
        response.set_content_provider(response.content_length_, type,
                                      [provider, cutAfter](size_t offset, size_t length, httplib::DataSink& sink) {
                                          if (offset >= cutAfter) return false;
                                          return provider(offset, std::min(length, cutAfter - offset), sink);
                                      });
        return;
    }
    auto body = std::make_shared<std::string>(std::move(response.body));
    response.body.clear();
    const size_t promised = body->size();
    response.set_content_provider(promised, "application/octet-stream",
                                  [body, cutAfter](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset < cutAfter)
                                          sink.write(body->data() + offset, std::min(cutAfter, body->size()) - offset);
                                      return false; // closes the connection before the promised length
                                  });
}

void FakeCloudServer::failNext(const std::string& path, int count, CloudFault fault)
{
    std::lock_guard lock(mutex_);
    for (int i = 0; i < count; ++i) faults_[path].push_back(fault);
}

void FakeCloudServer::failNextStartingWith(const std::string& method, const std::string& pathPrefix, int count,
                                           CloudFault fault, int skip)
{
    std::lock_guard lock(mutex_);
    for (int i = 0; i < count; ++i) prefixFaults_.push_back({method, pathPrefix, i == 0 ? skip : 0, fault});
}

std::vector<CloudRequestRecord> FakeCloudServer::requests() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

size_t FakeCloudServer::callCount(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    size_t count = 0;
    for (const auto& record : log_) count += record.path == path;
    return count;
}

void FakeCloudServer::clearLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

} // namespace morvelt::testing
