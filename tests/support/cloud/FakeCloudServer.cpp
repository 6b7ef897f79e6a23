/*
 * Runs an HTTPS server on a loopback port for tests of cloud clients, using a private temporary
 * folder for request bodies. Handlers registered with on receive a CloudRequest whose body is
 * already in a scratch file, or in one file per multipart part, and those files are deleted once
 * the handler returns. Every request is logged under a mutex with only the first bodyLogLimit
 * bytes of its body. Queued faults, keyed by exact path or by method and path prefix, can replace
 * the answer, run a callback first, or cut the body short. Construction binds the port and makes
 * the folders; start returns once the loop runs; stop joins the thread.
 */
#include "tests/support/cloud/FakeCloudServer.h"

#include "tests/support/servers/TestCertificates.h"

#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileManager.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvelt::testing {

namespace {

// Chunk size for copying bodies and serving files; the buffers using it live on the stack.
constexpr size_t pieceSize = 64 * 1024;
// Form-encoded bodies up to this size are parsed into params; larger ones reach the handler
// unparsed.
constexpr uint64_t formBodyLimit = 64 * 1024;

// Loops over partial writes and retries on EINTR. It returns false on an error, or on a write of
// zero bytes that would otherwise loop for ever.
bool writeAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        length -= size_t(written);
    }
    return true;
}

FileDescriptor createFile(const std::string& path)
{
    // O_EXCL makes creation fail if the name already exists, and the result is then an invalid
    // descriptor; the file is readable only by its owner.
    return FileDescriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
}

} // namespace

// Header names compare case-insensitively and the first match wins; nullopt when absent.
std::optional<std::string> CloudRequestRecord::header(const std::string& name) const
{
    for (const auto& [field, value] : headers)
        if (::strcasecmp(field.c_str(), name.c_str()) == 0) return value;
    return std::nullopt;
}

// Yields an empty string both when there is no body file and when it cannot be read.
std::string CloudRequest::text() const
{
    if (bodyFile.empty()) return {};
    auto bytes = FileManager::readFile(bodyFile);
    return bytes ? *bytes : std::string();
}

bool CloudRequest::takeBody(const std::string& path) const
{
    // Moves the file by rename rather than copying, so the target must be on the same filesystem.
    // Afterwards the scratch path no longer exists, and the cleanup's unlink of it finds nothing.
    return !bodyFile.empty() && ::rename(bodyFile.c_str(), path.c_str()) == 0;
}

// Writes at offset without truncating, so existing bytes past the copied span survive. This lets a
// handler assemble chunked uploads in place. Success also requires the output to close cleanly,
// and an empty bodyFile fails at open.
bool CloudRequest::writeBodyInto(const std::string& path, uint64_t offset) const
{
    FileDescriptor in(::open(bodyFile.c_str(), O_RDONLY | O_CLOEXEC));
    FileDescriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!in.valid() || !out.valid() || ::lseek(out.get(), off_t(offset), SEEK_SET) < 0) return false;
    char piece[pieceSize];
    for (;;) {
        const ssize_t got = ::read(in.get(), piece, sizeof piece);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return out.close();
        if (!writeAll(out.get(), piece, size_t(got))) return false;
    }
}

FakeCloudServer::FakeCloudServer()
{
    const auto& certificates = TestCertificates::shared();
    server_ =
        std::make_unique<httplib::SSLServer>(certificates.serverCertificate.c_str(), certificates.serverKey.c_str());
    // Throws rather than returning a half-built server if the certificate or key from
    // TestCertificates is rejected.
    if (!server_->is_valid()) throw std::runtime_error("FakeCloudServer: the TLS set-up failed");
    // One request per connection: stop() then never waits for an idle keep-alive connection.
    server_->set_keep_alive_max_count(1);
    // Small answers (100 Continue before each upload chunk) leave at once rather than after the
    // client's delayed acknowledgement, as from a real service.
    server_->set_tcp_nodelay(true);
    // Binds only to loopback; a port of zero or below means binding failed.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("FakeCloudServer: no free port");
    // mkdtemp replaces the X's in place with a unique name, so parallel servers do not share a
    // folder.
    char folder[] = "/tmp/morvelt-fake-cloud-XXXXXX";
    if (!::mkdtemp(folder)) throw std::runtime_error("FakeCloudServer: no store folder");
    rootFolder_ = folder;
    storeFolder_ = rootFolder_ + "/store";
    incomingFolder_ = rootFolder_ + "/incoming";
    if (::mkdir(storeFolder_.c_str(), 0700) != 0 || ::mkdir(incomingFolder_.c_str(), 0700) != 0)
        throw std::runtime_error("FakeCloudServer: no store folder");
}

FakeCloudServer::~FakeCloudServer()
{
    stop();
    (void)FileManager::removeItem(rootFolder_);
}

void FakeCloudServer::start()
{
    // The thread captures this, so the loop must end before members die; the destructor calls stop
    // for that reason.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // cpp-httplib's stop() does nothing before the loop runs, and the loop would then wait for ever:
    // return only once it runs (a bounded wait).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server_->is_running()) {
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("FakeCloudServer: did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void FakeCloudServer::stop()
{
    server_->stop();
    // If start never ran, there is no thread to join and only the server stop happens.
    if (thread_.joinable()) thread_.join();
}

std::string FakeCloudServer::newScratchFile()
{
    // The incrementing counter gives each body or part its own name within this server's folder.
    return incomingFolder_ + "/scratch-" + std::to_string(++bodyCount_);
}

void FakeCloudServer::on(const std::string& method, const std::string& path, Handler handler)
{
    // Requests cpp-httplib routes to the plain handlers (a GET, or one without a body) carry at most a
    // small body: it is written to the body file the same way.
    auto plain = [this, handler](const httplib::Request& http, httplib::Response& response) {
        CloudRequest request;
        static_cast<httplib::Request&>(request) = http;
        // The in-memory body is dropped so handlers read it only through bodyFile, just as for
        // streamed requests.
        request.body.clear();
        std::string head = http.body.substr(0, bodyLogLimit);
        // A GET gets no body file; any other plain request gets one, even when its body is empty.
        if (http.method != "GET") {
            request.bodyFile = newScratchFile();
            FileDescriptor out = createFile(request.bodyFile);
            // Failing to store the body answers 500 without calling the handler, although no log
            // entry is made.
            if (!out.valid() || !writeAll(out.get(), http.body.data(), http.body.size()) || !out.close()) {
                response.status = 500;
                return;
            }
            request.bodySize = http.body.size();
        }
        answer(request, head, handler, response);
        // The scratch file is removed after the handler returns, so a handler that needs the body
        // later must takeBody or copy it first.
        if (!request.bodyFile.empty()) ::unlink(request.bodyFile.c_str());
    };
    auto streamed = [this, handler](const httplib::Request& http, httplib::Response& response,
                                    const httplib::ContentReader& reader) {
        CloudRequest request;
        static_cast<httplib::Request&>(request) = http;
        std::string head;
        if (receiveBody(request, reader, head)) {
            const std::string type = request.get_header_value("Content-Type");
            if (type.starts_with("application/x-www-form-urlencoded") && request.bodySize <= formBodyLimit)
                httplib::detail::parse_query_text(request.text(), request.params);
            answer(request, head, handler, response);
        } else {
            // The handler is skipped and nothing is logged when the body could not be stored or
            // read.
            response.status = 400;
        }
        if (!request.bodyFile.empty()) ::unlink(request.bodyFile.c_str());
        for (const auto& part : request.parts) ::unlink(part.file.c_str());
    };
    // GET has only the plain route. Every other method also gets a content-reader route for
    // requests that stream a body, and an unknown method throws.
    if (method == "GET") server_->Get(path, plain);
    else if (method == "POST") server_->Post(path, plain).Post(path, streamed);
    else if (method == "PUT") server_->Put(path, plain).Put(path, streamed);
    else if (method == "PATCH") server_->Patch(path, plain).Patch(path, streamed);
    else if (method == "DELETE") server_->Delete(path, plain).Delete(path, streamed);
    else throw std::invalid_argument("FakeCloudServer: method " + method);
}

bool FakeCloudServer::receiveBody(CloudRequest& request, const httplib::ContentReader& reader, std::string& head)
{
    FileDescriptor out;
    // size points at the counter for whatever is being received: the whole body at first, then
    // each part's own size once a part header arrives.
    uint64_t* size = &request.bodySize;
    auto receive = [&](const char* data, size_t length) {
        if (head.size() < bodyLogLimit) head.append(data, std::min(length, bodyLogLimit - head.size()));
        request.bodySize += length;
        // bodySize always totals every byte; the pointer comparison keeps a byte from being
        // counted twice before the first part header.
        if (size != &request.bodySize) *size += length;
        return writeAll(out.get(), data, length);
    };
    if (request.is_multipart_form_data()) {
        auto header = [&](const httplib::MultipartFormData& field) {
            // Each part header opens a fresh scratch file, and the following data chunks go there
            // until the next header.
            request.parts.push_back({field.name, field.filename, field.content_type, newScratchFile(), 0});
            size = &request.parts.back().size;
            out = createFile(request.parts.back().file);
            return out.valid();
        };
        return reader(header, receive) && out.close();
    }
    request.bodyFile = newScratchFile();
    out = createFile(request.bodyFile);
    // A non-multipart body streams into a single file; failing to create it, to write or to close
    // it all report false.
    return out.valid() && reader(receive) && out.close();
}

void FakeCloudServer::answer(const CloudRequest& request, const std::string& head, const Handler& handler,
                             httplib::Response& response)
{
    CloudRequestRecord record;
    record.method = request.method;
    record.target = request.target;
    record.path = request.path;
    record.params.insert(request.params.begin(), request.params.end());
    for (const auto& [field, value] : request.headers) record.headers.emplace_back(field, value);
    record.body = head;
    record.bodySize = request.bodySize;
    std::optional<CloudFault> fault;
    {
        // Logging and taking the fault under one lock lets each queued fault go to exactly one
        // request, even with concurrent connections.
        std::lock_guard lock(mutex_);
        log_.push_back(std::move(record));
        fault = takeFault(request);
    }
    // There are three cases. A fault with during runs the callback and then the real handler. A
    // fault with neither during nor cutAfter sends only its canned status, optional Retry-After
    // and body. A fault with cutAfter lets the handler answer and then truncates that answer.
    if (fault && fault->during) fault->during();
    if (fault && !fault->cutAfter && !fault->during) {
        response.status = fault->status;
        if (fault->retryAfter) response.set_header("Retry-After", std::to_string(*fault->retryAfter));
        response.set_content(fault->body, fault->contentType.c_str());
        return;
    }
    handler(request, response);
    if (fault && fault->cutAfter) cutBody(response, *fault->cutAfter);
}

std::optional<CloudFault> FakeCloudServer::takeFault(const httplib::Request& request)
{
    // Exact-path faults are served first, in queue order; prefix faults are consulted only when
    // that queue is empty.
    auto it = faults_.find(request.path);
    if (it != faults_.end() && !it->second.empty()) {
        CloudFault fault = it->second.front();
        it->second.erase(it->second.begin());
        return fault;
    }
    // Only the first prefix entry matching both method and prefix is considered. A pending skip
    // lets this request through and lowers the count, and an entry that fires is erased.
    for (auto prefix = prefixFaults_.begin(); prefix != prefixFaults_.end(); ++prefix) {
        if (prefix->method != request.method || !request.path.starts_with(prefix->pathPrefix)) continue;
        if (prefix->skip > 0) {
            --prefix->skip;
            return std::nullopt;
        }
        CloudFault fault = prefix->fault;
        prefixFaults_.erase(prefix);
        return fault;
    }
    return std::nullopt;
}

bool FakeCloudServer::sendFile(httplib::Response& response, const std::string& file, const std::string& contentType)
{
    // The descriptor is shared into the provider so it stays open as long as the response streams,
    // even after this method returns.
    auto in = std::make_shared<FileDescriptor>(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    // Returns false without touching the response when the file cannot be opened or is not a
    // regular file, for example a directory.
    if (!in->valid() || ::fstat(in->get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    response.set_content_provider(
        size_t(status.st_size), contentType, [in](size_t offset, size_t length, httplib::DataSink& sink) {
            char piece[pieceSize];
            // pread at the requested offset keeps each call independent of earlier ones. A read of
            // zero or an error returns false and ends the transfer.
            const ssize_t got = ::pread(in->get(), piece, std::min(length, sizeof piece), off_t(offset));
            return got > 0 && sink.write(piece, size_t(got));
        });
    return true;
}

void FakeCloudServer::redirectWithCode(httplib::Response& response, const std::string& redirectURI,
                                       const std::string& code, const std::string& state)
{
    const char joint = redirectURI.find('?') == std::string::npos ? '?' : '&';
    response.status = 302;
    response.set_header("Location",
                        redirectURI + joint + "code=" + httplib::detail::encode_query_param(code) +
                            "&state=" + httplib::detail::encode_query_param(state));
}

bool FakeCloudServer::isLoopbackRedirect(const std::string& redirectURI)
{
    const std::string prefix = "http://127.0.0.1:";
    if (!redirectURI.starts_with(prefix)) return false;
    size_t at = prefix.size();
    while (at < redirectURI.size() && std::isdigit(static_cast<unsigned char>(redirectURI[at]))) ++at;
    // Accepts the exact prefix followed by at least one digit and then the end or a slash. For
    // example :8080/cb passes, while :/cb and :80x fail.
    return at > prefix.size() && (at == redirectURI.size() || redirectURI[at] == '/');
}

void FakeCloudServer::cutBody(httplib::Response& response, size_t cutAfter)
{
    // A fixed body is first turned into a provider over a shared copy, so the one wrapper below
    // handles both kinds of response.
    if (!response.content_provider_) {
        auto body = std::make_shared<std::string>(std::move(response.body));
        response.body.clear();
        const std::string type = response.get_header_value("Content-Type");
        response.set_content_provider(body->size(), type.empty() ? "application/octet-stream" : type,
                                      [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                          return sink.write(body->data() + offset, length);
                                      });
    }
    // Passes on at most the first `cutAfter` bytes, then closes the connection before the promised length.
    response.content_provider_ = [inner = std::move(response.content_provider_), cutAfter](size_t offset, size_t length,
                                                                                           httplib::DataSink& sink) {
        // Worked: with cutAfter 10, a call at offset 0 asks the inner provider for at most 10
        // bytes. Any later call at offset 10 or beyond returns false, which aborts the stream.
        if (offset >= cutAfter) return false;
        size_t room = cutAfter - offset;
        httplib::DataSink limited;
        limited.write = [&sink, &room](const char* data, size_t count) {
            const size_t passed = std::min(count, room);
            room -= passed;
            // Once room is spent, further bytes are dropped but reported as written, so the inner
            // provider is not itself made to fail.
            return passed == 0 || sink.write(data, passed);
        };
        limited.is_writable = [&sink] { return sink.is_writable(); };
        // done is swallowed so the inner provider cannot mark the response complete.
        limited.done = [] {};
        return inner(offset, std::min(length, cutAfter - offset), limited);
    };
}

void FakeCloudServer::failNext(const std::string& path, int count, CloudFault fault)
{
    std::lock_guard lock(mutex_);
    // Queues count copies on that path; a count of zero or below queues none.
    for (int i = 0; i < count; ++i) faults_[path].push_back(fault);
}

void FakeCloudServer::failNextStartingWith(const std::string& method, const std::string& pathPrefix, int count,
                                           CloudFault fault, int skip)
{
    std::lock_guard lock(mutex_);
    // Only the first copy carries skip. For example, with count 2 and skip 1, the first matching
    // request passes, and the next two each receive a fault.
    for (int i = 0; i < count; ++i) prefixFaults_.push_back({method, pathPrefix, i == 0 ? skip : 0, fault});
}

void FakeCloudServer::clearFaults()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
    prefixFaults_.clear();
}

std::vector<CloudRequestRecord> FakeCloudServer::requests() const
{
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller can read it while the server keeps logging.
    return log_;
}

size_t FakeCloudServer::callCount(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    size_t count = 0;
    // Matches the path without its query, so requests differing only in parameters count together.
    for (const auto& record : log_) count += record.path == path;
    return count;
}

void FakeCloudServer::clearLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

} // namespace morvelt::testing
