/*
 * Runs HTTPS transfers through libcurl's multi interface on one shared background thread and turns
 * its callbacks into TransferEvents for a sink. start and stop queue commands that the thread
 * takes on its next turn, and configure then builds the easy handle from the URLRequest. Header
 * callbacks collect the response, and headersComplete decides whether the body is delivered as
 * Data, written to a download file or held back for a redirect or a 401 challenge. completed ends
 * with Finished, Redirect, Challenge or Failed. Once stopped_ is set nothing more reaches the
 * sink.
 */
#include "platform/net/Transfer.h"

#include "platform/foundation/Path.h"
#include "platform/foundation/Settings.h"
#include "platform/net/URLConnection.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace morvelt {

static_assert(CURL_ERROR_SIZE <= 256, "Transfer::errorText_ holds libcurl's error buffer");

namespace {

// Bytes of a held-back body (a challenge's 401 page) kept for the delegate; the rest is dropped.
constexpr size_t kHeldBodyLimit = 64 * 1024;

// The one thread that runs libcurl's multi interface. Never destroyed: transfers may still be
// running while static objects are torn down at exit.
class NetworkThread {
public:
    static NetworkThread& shared()
    {
        static NetworkThread* thread = new NetworkThread;
        return *thread;
    }

    // Commands are queued rather than applied because active_ and the multi handle are touched
    // only on the network thread.
    void add(std::shared_ptr<Transfer> transfer) { command(true, std::move(transfer)); }
    void remove(std::shared_ptr<Transfer> transfer) { command(false, std::move(transfer)); }

private:
    NetworkThread()
    {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi_ = curl_multi_init();
        std::thread([this] { run(); }).detach();
    }

    void command(bool add, std::shared_ptr<Transfer> transfer)
    {
        {
            std::lock_guard lock(mutex_);
            commands_.emplace_back(add, std::move(transfer));
        }
        // Wakes curl_multi_poll so a command is taken at once rather than after up to 250 ms.
        curl_multi_wakeup(multi_);
    }

    void run()
    {
        for (;;) {
            takeCommands();
            int running = 0;
            // Callbacks (onHeader, onWrite, onProgress, onRead) run inside this call.
            curl_multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                auto it = active_.find(message->easy_handle);
                // A handle already removed by a stop command is no longer in active_ and is
                // ignored.
                if (it == active_.end()) continue;
                auto transfer = it->second;
                CURLcode code = message->data.result;
                curl_multi_remove_handle(multi_, it->first);
                // Erased before completed runs; the local shared_ptr keeps the transfer alive
                // through the call.
                active_.erase(it);
                transfer->completed(code);
            }
            // Wakes at least four times a second, so that stall time-outs are checked on time.
            curl_multi_poll(multi_, nullptr, 0, 250, nullptr);
        }
    }

    void takeCommands()
    {
        std::vector<std::pair<bool, std::shared_ptr<Transfer>>> commands;
        {
            std::lock_guard lock(mutex_);
            commands.swap(commands_);
        }
        for (auto& [add, transfer] : commands) {
            if (add) {
                // A transfer stopped before its add was taken never gets a handle.
                if (transfer->stopped()) continue;
                // A null handle means configure has already emitted Failed.
                if (CURL* handle = transfer->configure()) {
                    active_[handle] = transfer;
                    curl_multi_add_handle(multi_, handle);
                }
                continue;
            }
            for (auto it = active_.begin(); it != active_.end(); ++it) {
                if (it->second != transfer) continue;
                curl_multi_remove_handle(multi_, it->first);
                active_.erase(it);
                break;
            }
            // Runs even when the transfer was not found, e.g. because it had completed already.
            transfer->abandon();
        }
    }

    std::mutex mutex_;
    std::vector<std::pair<bool, std::shared_ptr<Transfer>>> commands_;
    CURLM* multi_ = nullptr;
    std::map<CURL*, std::shared_ptr<Transfer>> active_;
};

bool isRedirect(int status)
{
    // The statuses a Location is followed for; 300 and 304 are not among them.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Strips leading blanks and tabs and trailing blanks, tabs, CR and LF, e.g. " text/html\r\n" gives
// "text/html".
std::string trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

Transfer::Transfer(URLRequest request, std::optional<Credential> credential, Sink sink, bool freshConnection) :
    request_(std::move(request)),
    credential_(std::move(credential)),
    sink_(std::move(sink)),
    freshConnection_(freshConnection)
{
}

Transfer::~Transfer()
{
    // The easy handle is freed before the header list it refers to.
    if (curl_) curl_easy_cleanup(curl_);
    curl_slist_free_all(headerList_);
    if (bodyFd_ >= 0) ::close(bodyFd_);
    removeDownloadFile();
}

void Transfer::start(const std::shared_ptr<Transfer>& transfer)
{
    NetworkThread::shared().add(transfer);
}

void Transfer::stop(const std::shared_ptr<Transfer>& transfer)
{
    // Set on the calling thread before the command is queued, so writes already under way abort
    // and emit sends nothing more.
    transfer->stopped_ = true;
    NetworkThread::shared().remove(transfer);
}

CURL* Transfer::configure()
{
    // Runs on the network thread when the add command is taken, not when the Transfer is built.
    curl_ = curl_easy_init();
    if (!curl_) {
        failWith(urlError(URLErrorCode::InvalidURL, "Cannot make a transfer"));
        return nullptr;
    }
    auto set = [this](CURLoption option, auto value) { curl_easy_setopt(curl_, option, value); };
    set(CURLOPT_ERRORBUFFER, errorText_.data());
    set(CURLOPT_URL, request_.url().c_str());
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    std::string caBundle = Settings::current()->string(setting::CABundle);
    // An empty setting leaves libcurl's default CA store.
    if (!caBundle.empty()) set(CURLOPT_CAINFO, caBundle.c_str());
    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_CONNECTTIMEOUT_MS, long(request_.connectTimeout() * 1000));
    // Servers close kept connections after a few idle seconds (5 for many); one idle for longer is
    // not used again, and one that died anyway gets its request sent again (URLConnection).
    set(CURLOPT_MAXAGE_CONN, long(URLConnection::maximumIdleAge));
    // When asked, no kept connection is reused for this transfer.
    if (freshConnection_) set(CURLOPT_FRESH_CONNECT, 1L);
    // The stall time-out is ours: libcurl's low-speed check averages over several seconds.
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
    set(CURLOPT_WRITEDATA, this);

    const std::string& method = request_.method();
    bool bytesBody = false; // the body goes as POSTFIELDS
    if (request_.bodyFile()) {
        // O_NONBLOCK keeps open from waiting on a FIFO, which is then refused as not a regular
        // file.
        bodyFd_ = ::open(request_.bodyFile()->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat info {};
        // errno is read only right after the call that failed: it is stale otherwise.
        std::string cause;
        // Checked in order: a failed open or fstat, a directory, then anything that is not a
        // regular file.
        if (bodyFd_ < 0 || ::fstat(bodyFd_, &info) != 0) cause = std::strerror(errno);
        else if (S_ISDIR(info.st_mode)) cause = std::strerror(EISDIR);
        else if (!S_ISREG(info.st_mode)) cause = "it is not a regular file";
        if (!cause.empty()) {
            failWith(urlError(URLErrorCode::CannotReadBodyFile, "Cannot read the body file: " + cause));
            return nullptr;
        }
        bodyRange_ = request_.bodyFileRange().value_or(URLRequest::ByteRange{0, uint64_t(info.st_size)});
        // Compared as offset > size, then length > size - offset, so no sum can overflow; e.g.
        // size 100, offset 60, length 50: 50 > 40 fails.
        if (bodyRange_.offset > uint64_t(info.st_size) ||
            bodyRange_.length > uint64_t(info.st_size) - bodyRange_.offset) {
            failWith(urlError(URLErrorCode::CannotReadBodyFile,
                              "Cannot read the body file: it is shorter than the part to send"));
            return nullptr;
        }
        set(CURLOPT_UPLOAD, 1L);
        set(CURLOPT_INFILESIZE_LARGE, curl_off_t(bodyRange_.length));
        set(CURLOPT_READFUNCTION, &Transfer::onRead);
        set(CURLOPT_READDATA, this);
        set(CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
        set(CURLOPT_SEEKDATA, this);
    } else if (!request_.body().empty() || method == "POST" || method == "PUT" || method == "PATCH") {
        // An empty body is sent with "Content-Length: 0", so the server does not wait for one.
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request_.body().size()));
        set(CURLOPT_POSTFIELDS, request_.body().data());
        bytesBody = true;
    } else if (method == "HEAD") {
        set(CURLOPT_NOBODY, 1L);
    }
    // Without CUSTOMREQUEST, UPLOAD would send PUT and POSTFIELDS would send POST, whatever method
    // the request names.
    if (method != "GET" || request_.bodyFile() || !request_.body().empty()) set(CURLOPT_CUSTOMREQUEST, method.c_str());

    // An empty value is written as "Name;", libcurl's form for sending a header empty; "Name:"
    // alone would remove it.
    for (auto& [name, value] : request_.headers())
        headerList_ = curl_slist_append(headerList_, (value.empty() ? name + ";" : name + ": " + value).c_str());
    // libcurl adds a form Content-Type to a body of bytes (an empty one too) and an Accept to every
    // request; send only what the caller set.
    if (bytesBody && !request_.value("Content-Type")) headerList_ = curl_slist_append(headerList_, "Content-Type:");
    if (!request_.value("Accept")) headerList_ = curl_slist_append(headerList_, "Accept:");
    set(CURLOPT_HTTPHEADER, headerList_);

    // With Basic as the only scheme, libcurl sends the credentials with the first request instead
    // of waiting for a challenge.
    if (credential_) {
        set(CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        set(CURLOPT_USERNAME, credential_->user.c_str());
        set(CURLOPT_PASSWORD, credential_->password.c_str());
    }
    return curl_;
}

size_t Transfer::onHeader(char* data, size_t size, size_t count, void* self)
{
    // Any header line, even an interim one, shows the server answered; keptConnectionDied relies
    // on this.
    static_cast<Transfer*>(self)->answered_ = true;
    static_cast<Transfer*>(self)->headerLine(std::string_view(data, size * count));
    return size * count;
}

void Transfer::headerLine(std::string_view line)
{
    // A status line starts a fresh response, dropping headers of a 100 Continue or an earlier
    // answer.
    if (line.starts_with("HTTP/")) {
        response_ = URLResponse{};
        return;
    }
    // The blank line ends every header block, interim ones included; headersComplete skips those.
    if (line == "\r\n" || line == "\n") {
        headersComplete();
        return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    response_.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
}

void Transfer::headersComplete()
{
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200) return; // 100 Continue and other interim answers
    response_.statusCode = int(status);
    char* url = nullptr;
    curl_easy_getinfo(curl_, CURLINFO_EFFECTIVE_URL, &url);
    response_.url = url ? url : request_.url();

    // Held back: a redirect the request follows and a 401 with a challenge. Their body is kept up
    // to kHeldBodyLimit and no Response event is sent.
    if ((request_.followsRedirects() && isRedirect(response_.statusCode) && response_.value("Location")) ||
        (response_.statusCode == 401 && response_.value("WWW-Authenticate"))) {
        mode_ = Mode::HoldBack;
        return;
    }
    TransferEvent event;
    event.kind = TransferEvent::Kind::Response;
    event.response = response_;
    emit(std::move(event));
    // Only a 2xx body goes to the destination file; an error page is delivered as data. A file
    // that cannot be opened sets ownFailure_, so the next write aborts.
    if (request_.destinationFile() && response_.statusCode / 100 == 2) {
        mode_ = openDownloadFile() ? Mode::ToFile : Mode::HoldBack;
    } else {
        mode_ = Mode::Deliver;
    }
}

bool Transfer::openDownloadFile()
{
    NetError error;
    file_ = DownloadFile::open(*request_.destinationFile(), error);
    if (!file_) ownFailure_ = std::move(error);
    return file_ != nullptr;
}

size_t Transfer::onWrite(char* data, size_t size, size_t count, void* self)
{
    auto& transfer = *static_cast<Transfer*>(self);
    size_t length = size * count;
    // Returning less than offered makes libcurl abort with a write error; completed then reports
    // ownFailure_ or, when stopped, emits nothing.
    if (transfer.stopped_ || transfer.ownFailure_) return 0; // aborts the transfer
    switch (transfer.mode_) {
    case Mode::Undecided:
    case Mode::HoldBack:
        // Keeps at most kHeldBodyLimit bytes but returns the full length so the transfer runs on;
        // e.g. with 65,000 kept, 536 of the next chunk are appended.
        if (transfer.heldBody_.size() < kHeldBodyLimit)
            transfer.heldBody_.append(data, std::min(length, kHeldBodyLimit - transfer.heldBody_.size()));
        return length;
    case Mode::ToFile:
        for (size_t done = 0; done < length;) {
            // Loops over short writes; a write that takes nothing counts as failure.
            ssize_t n = ::write(transfer.file_->fd(), data + done, length - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write that takes nothing without an error leaves errno as it was.
                transfer.ownFailure_ = urlError(URLErrorCode::CannotWriteFile,
                                                std::string("Cannot write the file: ") +
                                                    (n < 0 ? std::strerror(errno) : "nothing written"));
                return 0;
            }
            done += size_t(n);
        }
        return length;
    case Mode::Deliver: {
        transfer.delivered_ += length;
        // Counts the chunk before emitting it, so a chunk that crosses maximumMemoryBytes is never
        // delivered.
        if (transfer.delivered_ > transfer.request_.maximumMemoryBytes()) {
            transfer.ownFailure_ = urlError(URLErrorCode::ResponseTooLarge, "The response is larger than allowed");
            return 0;
        }
        TransferEvent event;
        event.kind = TransferEvent::Kind::Data;
        event.bytes.assign(data, length);
        transfer.emit(std::move(event));
        return length;
    }
    }
    return 0;
}

int Transfer::onProgress(void* self, int64_t, int64_t downloaded, int64_t, int64_t uploaded)
{
    auto& transfer = *static_cast<Transfer*>(self);
    auto now = std::chrono::steady_clock::now();
    int64_t moved = downloaded + uploaded;
    // The first call, or any change in bytes moved in either direction, restarts the stall clock.
    if (moved != transfer.lastMoved_ || transfer.lastMovement_ == std::chrono::steady_clock::time_point{}) {
        transfer.lastMoved_ = moved;
        transfer.lastMovement_ = now;
        return 0;
    }
    // E.g. with a stallTimeout of 30, calls with an unchanged total return 0 until 30 seconds
    // after the last change.
    if (std::chrono::duration<double>(now - transfer.lastMovement_).count() < transfer.request_.stallTimeout())
        return 0;
    transfer.ownFailure_ = NetError{NetError::URLConnectionDomain, CURLE_OPERATION_TIMEDOUT, "The transfer stalled"};
    // A nonzero return makes libcurl abort the transfer; the stall is reported with the time-out
    // code in this domain.
    return 1;
}

size_t Transfer::onRead(char* data, size_t size, size_t count, void* self)
{
    auto& transfer = *static_cast<Transfer*>(self);
    // Never reads past the range; once all is sent, wanted is 0 and pread's 0 tells libcurl the
    // body ended.
    const uint64_t wanted = std::min<uint64_t>(size * count, transfer.bodyRange_.length - transfer.bodySent_);
    for (;;) {
        ssize_t n =
            ::pread(transfer.bodyFd_, data, size_t(wanted), off_t(transfer.bodyRange_.offset + transfer.bodySent_));
        if (n >= 0) {
            transfer.bodySent_ += uint64_t(n);
            return size_t(n);
        }
        if (errno == EINTR) continue;
        transfer.ownFailure_ = urlError(URLErrorCode::CannotReadBodyFile,
                                        std::string("Cannot read the body file: ") + std::strerror(errno));
        return CURL_READFUNC_ABORT;
    }
}

int Transfer::onSeek(void* self, int64_t offset, int origin)
{
    // libcurl seeks only to rewind a body it must send again.
    auto& transfer = *static_cast<Transfer*>(self);
    // Only SEEK_SET within the range is allowed; an offset equal to the length leaves nothing to
    // send.
    if (origin != SEEK_SET || offset < 0 || uint64_t(offset) > transfer.bodyRange_.length) return CURL_SEEKFUNC_FAIL;
    transfer.bodySent_ = uint64_t(offset);
    return CURL_SEEKFUNC_OK;
}

void Transfer::completed(int curlCode)
{
    // A stopped transfer emits nothing and drops its download file.
    if (stopped_) {
        abandon();
        return;
    }
    // ownFailure_ wins: in those cases libcurl's code only reflects the abort it caused. A
    // HoldBack left by a failed download file also ends here.
    if (ownFailure_ || curlCode != CURLE_OK) {
        NetError error;
        if (ownFailure_) {
            error = *ownFailure_;
        } else {
            error.domain = NetError::URLConnectionDomain;
            error.code = curlCode;
            error.description = failureCause(CURLcode(curlCode));
        }
        // Only a libcurl failure can count as a dead kept connection, never one of ours.
        failWith(std::move(error), !ownFailure_ && keptConnectionDied(curlCode));
        return;
    }
    TransferEvent event;
    // A held-back 401 becomes a Challenge carrying the kept body. Any other held-back response is
    // a Redirect with the Location libcurl resolved against the request's URL.
    if (mode_ == Mode::HoldBack && response_.statusCode == 401) {
        event.kind = TransferEvent::Kind::Challenge;
        event.response = response_;
        event.bytes = std::move(heldBody_);
    } else if (mode_ == Mode::HoldBack) {
        char* location = nullptr;
        curl_easy_getinfo(curl_, CURLINFO_REDIRECT_URL, &location);
        event.kind = TransferEvent::Kind::Redirect;
        event.status = response_.statusCode;
        event.location = location ? location : "";
    } else {
        event.kind = TransferEvent::Kind::Finished;
        if (mode_ == Mode::ToFile) {
            NetError error;
            // A failing flush fails the whole transfer instead of handing over the file.
            if (!file_->flush(error)) {
                failWith(std::move(error));
                return;
            }
            event.download = std::move(file_);
        }
    }
    // Once handed over, the main thread owns the download file (it goes with the event unless put in
    // place); a transfer stopped before that removes it here.
    if (!emit(std::move(event))) removeDownloadFile();
}

std::string Transfer::failureCause(int curlCode) const
{
    // libcurl's detailed text names the host and port, never the path or query.
    std::string cause = errorText_[0] ? std::string(errorText_.data()) : curl_easy_strerror(CURLcode(curlCode));
    long systemError = 0;
    // For connect, send and receive failures the system's error text is appended in parentheses.
    if ((curlCode == CURLE_COULDNT_CONNECT || curlCode == CURLE_SEND_ERROR || curlCode == CURLE_RECV_ERROR) &&
        curl_easy_getinfo(curl_, CURLINFO_OS_ERRNO, &systemError) == CURLE_OK && systemError != 0)
        cause += std::string(" (") + std::strerror(int(systemError)) + ")";
    return cause;
}

void Transfer::abandon()
{
    // Also marks the transfer stopped on the network thread, so no late event comes from it.
    stopped_ = true;
    removeDownloadFile();
}

void Transfer::removeDownloadFile()
{
    file_.reset();
}

bool Transfer::keptConnectionDied(int curlCode) const
{
    // A connection that gave any header answered, so its request may have been processed and is
    // not reported for resending.
    if (answered_) return false;
    if (curlCode != CURLE_SEND_ERROR && curlCode != CURLE_RECV_ERROR && curlCode != CURLE_GOT_NOTHING) return false;
    long connects = -1;
    // No new connection was made, so the request went over a kept one.
    return curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects == 0;
}

void Transfer::failWith(NetError error, bool keptConnectionDied)
{
    // Any download file is dropped before the failure is reported.
    removeDownloadFile();
    TransferEvent event;
    event.kind = TransferEvent::Kind::Failed;
    event.error = std::move(error);
    event.keptConnectionDied = keptConnectionDied;
    emit(std::move(event));
}

bool Transfer::emit(TransferEvent event)
{
    // Returns false once stopped, without calling the sink.
    if (stopped_) return false;
    sink_(std::move(event));
    return true;
}

} // namespace morvelt
