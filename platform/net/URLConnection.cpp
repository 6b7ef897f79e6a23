/*
 * Drives one HTTPS exchange on the main thread. create puts the connection into a static set that
 * keeps it alive, then startTransfer builds a Transfer whose events are posted to the main run
 * loop and dispatched by handle. A redirect, an answered challenge or a resend starts a new
 * transfer, each tagged with a generation number so that events from an older one are dropped.
 * Every ending goes through end, which stops the transfer, clears both request bodies, releases
 * the delegate and leaves the set; finish and fail call the delegate only after that, holding a
 * keepAlive reference.
 */
#include "platform/net/URLConnection.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/net/DownloadFile.h"
#include "platform/net/Transfer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <strings.h>
#include <unistd.h>

namespace morvelt {

namespace {

// Checked in followRedirect after incrementing redirects_, so five redirects are followed and the
// sixth fails.
constexpr int kMaximumRedirects = 5;
// How many clash names a download that must not replace tries before it fails.
constexpr int kMaximumClashNames = 10000;

// Running connections keep themselves alive here, as the platform's connections are held by their
// run loop.
std::set<std::shared_ptr<URLConnection>>& running()
{
    // A connection leaves this set only in end; until then the set is an owner, so the object
    // outlives every posted event.
    static std::set<std::shared_ptr<URLConnection>> connections;
    return connections;
}

// Host and port of an absolute URL, the port defaulted for https.
std::optional<std::pair<std::string, int>> origin(const std::string& text)
{
    auto url = URL::parse(text);
    if (!url) return std::nullopt;
    std::string host = url->host();
    for (auto& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
    return std::make_pair(host, url->port().value_or(url->scheme() == "https" ? 443 : 80));
}

// Used for the request URL and for every redirect target; an https URL with an empty host is
// refused as well.
bool isHTTPS(const std::string& text)
{
    auto url = URL::parse(text);
    return url && url->scheme() == "https" && !url->host().empty();
}

// The first scheme of a WWW-Authenticate value and its realm parameter.
std::pair<std::string, std::string> schemeAndRealm(const std::string& value)
{
    // With no space, the whole value is the scheme. The realm search ignores case, skips the seven
    // characters of realm=" and stops at the next quote, or at the end when the quote is unclosed;
    // Basic realm="files" gives ("Basic", "files").
    std::string scheme = value.substr(0, value.find(' '));
    std::string realm;
    auto at = ::strcasestr(value.c_str(), "realm=\"");
    if (at) {
        const char* start = at + 7;
        const char* end = std::strchr(start, '"');
        realm = end ? std::string(start, end) : std::string(start);
    }
    return {scheme, realm};
}

// Puts a complete download at its request's destination or, when that name is taken and not to be
// replaced, at the first free name of its clash names.
bool putInPlace(DownloadFile& download, const URLRequest& request, NetError& error)
{
    // Precondition: the request has a destination file, as finish checks. The clash loop runs only
    // while the last failure was DestinationExists and replacing is off, so any other error ends
    // it at once; attempts count from 1, and an empty name stops it early.
    const std::string& destination = *request.destinationFile();
    if (download.putInPlace(destination, request.replacesDestination(), error)) return true;
    const auto& clashNames = request.destinationClashNames();
    const std::string folder = Path::stringByDeletingLastPathComponent(destination);
    for (int attempt = 1; attempt <= kMaximumClashNames && clashNames &&
         error.code == int(URLErrorCode::DestinationExists) && request.replacesDestination() == ReplaceExisting::No;
         ++attempt) {
        const std::string name = clashNames(attempt);
        if (name.empty()) break;
        if (download.putInPlace(Path::stringByAppendingPathComponent(folder, name), ReplaceExisting::No, error))
            return true;
    }
    return false;
}

} // namespace

std::shared_ptr<URLConnection> URLConnection::create(URLRequest request,
                                                     std::shared_ptr<URLConnectionDelegate> delegate)
{
    // The constructor is private, so new is used; the connection must be owned by a shared_ptr
    // before startTransfer, which calls shared_from_this and weak_from_this.
    std::shared_ptr<URLConnection> connection(new URLConnection(std::move(request), std::move(delegate)));
    running().insert(connection);
    connection->startTransfer();
    return connection;
}

// originalRequest_ stays as given, while current_ is rewritten by redirects and gets credentials
// through its transfers.
URLConnection::URLConnection(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate) :
    originalRequest_(request),
    current_(std::move(request)),
    delegate_(std::move(delegate))
{
}

URLConnection::~URLConnection()
{
    // end resets transfer_, so this stops a transfer only when a connection is destroyed without
    // passing through end.
    if (transfer_) Transfer::stop(transfer_);
}

size_t URLConnection::runningCount()
{
    return running().size();
}

void URLConnection::startTransfer(bool freshConnection)
{
    // The failure is posted instead of reported now, so the delegate never hears it from inside
    // create; the isRunning check drops it after a cancel.
    if (!isHTTPS(current_.url())) {
        NetError error = URL::parse(current_.url()) ? urlError(URLErrorCode::NotHTTPS, "Only https URLs are loaded")
                                                    : urlError(URLErrorCode::InvalidURL, "The URL is not valid");
        RunLoop::main().post([self = shared_from_this(), error] {
            if (self->isRunning()) self->fail(error);
        });
        return;
    }
    // The sink holds only a weak pointer, so events still queued do not keep an ended connection
    // alive.
    std::weak_ptr<URLConnection> weak = weak_from_this();
    // Each transfer reports only while it is the current one: the answers of a transfer replaced by
    // a redirect or a challenge's retry are dropped.
    uint64_t generation = ++generation_;
    auto transfer = std::make_shared<Transfer>(
        current_, credential_,
        [weak, generation](TransferEvent event) {
            RunLoop::main().post([weak, generation, event = std::move(event)]() mutable {
                auto self = weak.lock();
                // An event nobody takes removes its download file as it goes.
                if (self && self->isRunning() && self->generation_ == generation) self->handle(event);
            });
        },
        freshConnection);
    // The previous transfer is not stopped here; its late events fail the generation check.
    transfer_ = transfer;
    Transfer::start(transfer_);
}

void URLConnection::handle(TransferEvent& event)
{
    // A delegate call may cancel the connection and drop its last owner; these copies keep the
    // object and the delegate alive until the case returns.
    auto keepAlive = shared_from_this();
    auto delegate = delegate_;
    switch (event.kind) {
    case TransferEvent::Kind::Response:
        if (delegate) delegate->connectionDidReceiveResponse(*this, event.response);
        break;
    case TransferEvent::Kind::Data:
        if (delegate) delegate->connectionDidReceiveData(*this, event.bytes);
        break;
    case TransferEvent::Kind::Redirect: followRedirect(event.location, event.status); break;
    case TransferEvent::Kind::Challenge: {
        auto [scheme, realm] = schemeAndRealm(event.response.value("WWW-Authenticate").value_or(""));
        AuthenticationChallenge challenge;
        challenge.response = event.response;
        challenge.scheme = scheme;
        challenge.realm = realm;
        if (auto where = origin(current_.url())) std::tie(challenge.host, challenge.port) = *where;
        // The first challenge, sent without a credential, reports 0 failures; a 401 after
        // useCredential reports 1, and so on.
        if (credential_) ++failedCredentials_; // the credential just sent was refused
        challenge.previousFailureCount = failedCredentials_;
        answerChallenge(std::move(challenge), std::move(event.bytes));
        break;
    }
    case TransferEvent::Kind::Finished: finish(event.download.get()); break;
    case TransferEvent::Kind::Failed:
        // A dead kept connection is retried once for an idempotent method; otherwise, or when it
        // dies again, the error is reported.
        if (!event.keptConnectionDied || !resendOnNewConnection()) fail(event.error);
        break;
    }
}

void URLConnection::followRedirect(const std::string& location, int status)
{
    if (++redirects_ > kMaximumRedirects) {
        fail(urlError(URLErrorCode::TooManyRedirects, "Too many redirects"));
        return;
    }
    if (!isHTTPS(location)) {
        fail(urlError(URLErrorCode::NotHTTPS, "A redirect left https"));
        return;
    }
    // A change of host or port alone drops the credential and the Authorization header, for
    // example :443 to :8443, so they are not sent to another origin.
    if (origin(location) != origin(current_.url())) {
        current_.removeValue("Authorization");
        credential_.reset();
    }
    // 303 always becomes a GET without a body; 301 and 302 rewrite only POST, so a PUT redirected
    // by 302 keeps its method and body.
    if (status == 303 || ((status == 301 || status == 302) && current_.method() == "POST")) {
        current_.setMethod("GET");
        current_.clearBody();
        current_.removeValue("Content-Length");
        current_.removeValue("Content-Type");
    }
    current_.setURL(location);
    startTransfer();
}

void URLConnection::answerChallenge(AuthenticationChallenge challenge, std::string body)
{
    // Cleared first so that only a credential given during this delegate call counts.
    offeredCredential_.reset();
    if (delegate_) delegate_->connectionDidReceiveAuthenticationChallenge(*this, challenge);
    // The delegate may cancel inside any call, hence a check after each one.
    if (!isRunning()) return;
    if (offeredCredential_) {
        credential_ = std::move(offeredCredential_);
        offeredCredential_.reset();
        startTransfer();
        return;
    }
    // Nobody answered: the 401 is the answer.
    auto delegate = delegate_;
    if (delegate) delegate->connectionDidReceiveResponse(*this, challenge.response);
    if (!isRunning()) return;
    if (delegate && !body.empty()) delegate->connectionDidReceiveData(*this, body);
    if (!isRunning()) return;
    // No download is passed, since a held-back 401 body is never written to a destination file.
    finish(nullptr);
}

void URLConnection::useCredential(const Credential& credential)
{
    // Read only by answerChallenge right after the challenge call; a value set at any other time
    // is cleared before the next challenge uses it.
    offeredCredential_ = credential;
}

void URLConnection::finish(DownloadFile* download)
{
    if (download && current_.destinationFile()) {
        NetError error;
        // When the file cannot be placed, the connection fails instead of finishing.
        if (!putInPlace(*download, current_, error)) {
            fail(error);
            return;
        }
    }
    auto delegate = delegate_;
    auto keepAlive = shared_from_this();
    // end runs before the delegate is told, so inside that call isRunning is false and a cancel
    // returns at once.
    end(State::Finished);
    if (delegate) delegate->connectionDidFinishLoading(*this);
}

bool URLConnection::resendOnNewConnection()
{
    // Methods whose second sending does what the first would have done.
    static const std::set<std::string> idempotent = {"GET", "HEAD",   "PROPFIND", "MKCOL",
                                                     "PUT", "DELETE", "MOVE",     "COPY"};
    // resent_ allows one resend per connection, even across redirects.
    if (resent_ || !idempotent.contains(current_.method())) return false;
    resent_ = true;
    Log::line("URLConnection",
              current_.method() + " " + logOrigin() +
                  ": the kept connection was closed before an answer; sent again on a new one");
    startTransfer(true);
    return true;
}

std::string URLConnection::logOrigin() const
{
    auto url = URL::parse(current_.url());
    if (!url || url->host().empty()) return "(no valid URL)";
    // The dereference relies on the parse above having succeeded with a non-empty host.
    auto [host, port] = *origin(current_.url());
    return url->scheme() + "://" + host + ":" + std::to_string(port);
}

void URLConnection::fail(const NetError& error)
{
    Log::line("URLConnection", current_.method() + " " + logOrigin() + " failed: " + error.description);
    auto delegate = delegate_;
    auto keepAlive = shared_from_this();
    end(State::Finished);
    if (delegate) delegate->connectionDidFailWithError(*this, error);
}

void URLConnection::cancel()
{
    // A repeated or late call returns here, so end runs only once per connection.
    if (!isRunning()) return;
    auto keepAlive = shared_from_this();
    end(State::Cancelled);
}

void URLConnection::end(State state)
{
    state_ = state;
    if (transfer_) Transfer::stop(transfer_);
    transfer_.reset();
    // The body is not sent again: its bytes go before the delegate hears the end (an upload's next
    // part is then not read while this one is still held).
    originalRequest_.clearBody();
    current_.clearBody();
    delegate_.reset();
    // This can drop the last owner, which is why every caller holds a keepAlive reference first.
    running().erase(shared_from_this());
}

} // namespace morvelt
