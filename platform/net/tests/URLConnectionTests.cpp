/*
 * Drives URLRequest and URLConnection against local ScriptedHttpsServer instances and checks three
 * things: the event lines a RecordingConnectionDelegate collects, the requests each server
 * recorded, and what is left in the scratch folder. The fixture's load creates a connection, runs
 * the context's loop until the delegate reports an end, and hands the delegate back for comparison
 * through joined. Tests cover headers and bodies, TLS refusal, failure logging, retries on hung-up
 * kept connections, idle limits, redirects, time-outs, downloads to files, uploads from files and
 * authentication challenges. Two tests start this same binary again through /proc/self/exe, with
 * environment variables set just before the child starts and removed right after.
 */
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Container.h"
#include "platform/net/DownloadFile.h"
#include "platform/net/URLConnection.h"
#include "platform/net/tests/RecordingConnectionDelegate.h"
#include "platform/net/tests/UnnamedFileRefusal.h"
#include "tests/support/servers/ChildProcess.h"
#include "tests/support/servers/NetworkTestContext.h"
#include "tests/support/servers/ScriptedHttpsServer.h"
#include "tests/support/servers/TestCertificates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Each test gets a fresh NetworkTestContext, which supplies the scratch folder and the runUntil
// loop that every connection here is driven by.
class URLConnectionTest : public ::testing::Test {
protected:
    NetworkTestContext context;

    // Starts `request`, runs until its delegate heard the end, and answers the delegate.
    std::shared_ptr<RecordingConnectionDelegate> load(URLRequest request,
                                                      std::shared_ptr<RecordingConnectionDelegate> delegate = nullptr)
    {
        if (!delegate) delegate = std::make_shared<RecordingConnectionDelegate>();
        // The connection is kept only for the length of this call and is released once the end was
        // seen, which is why runningCount is back to 0 afterwards.
        auto connection = URLConnection::create(std::move(request), delegate);
        // EXPECT rather than ASSERT: after a time-out the caller still gets the delegate, and its
        // event comparison shows what did arrive.
        EXPECT_TRUE(context.runUntil([&] { return delegate->ended(); })) << "no end reported";
        return delegate;
    }

    static std::string joined(const std::vector<std::string>& events)
    {
        std::string text;
        // Joins with ", ", so {"response 200", "finish"} gives "response 200, finish" and an empty
        // list gives "".
        for (auto& e : events) text += (text.empty() ? "" : ", ") + e;
        return text;
    }

    // Builds the exact line connectionDidFailWithError records for the URLConnection domain; the
    // URLErrorCode overload passes the enum's number, and CURLE_ codes take the int overload
    // directly.
    static std::string failure(int code) { return "fail URLConnection " + std::to_string(code); }
    static std::string failure(URLErrorCode code) { return failure(int(code)); }

    // Names in the scratch folder, sorted, hidden ones included.
    std::string scratchNames() const
    {
        // Sorting makes the text independent of directory order; an empty folder yields "".
        auto names = FileManager::contentsOfDirectory(context.scratch());
        std::sort(names->begin(), names->end());
        std::string text;
        for (auto& n : *names) text += (text.empty() ? "" : " ") + n;
        return text;
    }
};

// A copy shares the body storage with its source until it sets or clears its own body, after which
// only the copy changes.
TEST(URLRequestTest, CopiesShareTheBodyAndChangeOnlyTheirOwn)
{
    URLRequest request("https://example.test/");
    request.setBody(std::string(1 << 20, 'x'));
    URLRequest copy = request;
    // Equal data pointers show that the megabyte was not duplicated by the copy.
    EXPECT_EQ(copy.body().data(), request.body().data()) << "a copy holds no second megabyte";
    copy.setBody("other");
    EXPECT_EQ(copy.body(), "other");
    EXPECT_EQ(request.body().size(), size_t(1) << 20);
    copy = request;
    copy.clearBody();
    EXPECT_TRUE(copy.body().empty());
    EXPECT_EQ(request.body().size(), size_t(1) << 20);
}

// The percent-encoded target must reach the server unchanged, and the method, custom headers and
// body must all arrive as set.
TEST_F(URLConnectionTest, LoadsIntoMemoryAndSendsWhatTheRequestHolds)
{
    ScriptedHttpsServer server([](const RecordedRequest&) { return ScriptedReply::status(207, "<multistatus/>"); });
    URLRequest request(server.baseURL() + "/dav/a%20b/");
    request.setMethod("PROPFIND");
    request.setValue("1", "Depth");
    request.setValue("OAuth t0k", "Authorization");
    request.setBody("<propfind/>");
    auto delegate = load(request);
    EXPECT_EQ("response 207, data, finish", joined(delegate->events));
    EXPECT_EQ("<multistatus/>", delegate->body);
    auto seen = server.requests().at(0);
    EXPECT_EQ("PROPFIND", seen.method);
    EXPECT_EQ("/dav/a%20b/", seen.target);
    EXPECT_EQ("1", seen.header("Depth").value_or("-"));
    EXPECT_EQ("OAuth t0k", seen.header("Authorization").value_or("-"));
    EXPECT_EQ("<propfind/>", seen.body);
    EXPECT_FALSE(seen.header("Content-Type")) << "only the headers the caller set";
    // The finished connection was released inside load, so none may still count as running.
    EXPECT_EQ(0u, URLConnection::runningCount());
}

// Content-Type must appear only when the caller set it, whatever the method and whether the body
// is empty, in memory or read from a file.
TEST_F(URLConnectionTest, SendsNoContentTypeTheCallerDidNotSet)
{
    ScriptedHttpsServer server([](const RecordedRequest&) { return ScriptedReply::status(200, "ok"); });
    const std::string file = context.scratch() + "/body";
    std::ofstream(file, std::ios::binary) << "from a file";
    struct Case {
        const char* method;
        std::string body;
        bool fromFile;
        std::optional<std::string> contentType; // set by the caller
    };
    const Case cases[] = {
        {"POST", "", false, std::nullopt},
        {"POST", "{}", false, std::nullopt},
        {"PUT", "", false, std::nullopt},
        {"PATCH", "", false, std::nullopt},
        {"DELETE", "", false, std::nullopt},
        {"GET", "", false, std::nullopt},
        {"POST", "", true, std::nullopt},
        {"PUT", "", true, std::nullopt},
        {"POST", "{}", false, "application/json"},
        {"POST", "", true, "application/octet-stream"},
        {"POST", "", false, "text/plain; charset=dropbox-cors-hack"},
    };
    for (const auto& c : cases) {
        URLRequest request(server.baseURL() + "/call");
        request.setMethod(c.method);
        if (c.fromFile) request.setBodyFile(file);
        else request.setBody(c.body);
        if (c.contentType) request.setValue(*c.contentType, "Content-Type");
        auto delegate = load(request);
        const std::string what =
            std::string(c.method) + " body \"" + c.body + "\"" + (c.fromFile ? " from a file" : "");
        EXPECT_EQ("response 200, data, finish", joined(delegate->events)) << what;
        // Each case sends exactly one request, so the last recorded one belongs to it.
        auto seen = server.requests().back();
        EXPECT_EQ(c.method, seen.method) << what;
        // Comparing optionals: a nullopt case demands the header be absent, and a set case demands
        // its exact value.
        EXPECT_EQ(c.contentType, seen.header("Content-Type")) << what;
    }
}

// The server echoes the request body with 201, so the received size proves the upload went out
// whole before the request copies gave up their body.
TEST_F(URLConnectionTest, AnEndedConnectionHoldsNoBody)
{
    ScriptedHttpsServer server([](const RecordedRequest& r) { return ScriptedReply::status(201, r.body); });
    URLRequest request(server.baseURL() + "/part");
    request.setMethod("PUT");
    request.setBody(std::string(1 << 20, 'p'));
    auto delegate = std::make_shared<RecordingConnectionDelegate>();
    auto connection = URLConnection::create(request, delegate);
    ASSERT_TRUE(context.runUntil([&] { return delegate->ended(); }));
    EXPECT_EQ(delegate->body.size(), size_t(1) << 20) << "the body was sent whole";
    EXPECT_TRUE(connection->originalRequest().body().empty());
    EXPECT_TRUE(connection->currentRequest().body().empty());
}

// Each refusal — a certificate from an unknown CA, a host name the certificate lacks, a plain http
// URL, an unparsable URL — ends in one fail line.
TEST_F(URLConnectionTest, RefusesServersItCannotVerifyAndURLsThatAreNotHTTPS)
{
    auto& certificates = TestCertificates::shared();
    ScriptedHttpsServer trusted([](const RecordedRequest&) { return ScriptedReply::status(200, "x"); });
    ScriptedHttpsServer otherCA(certificates.otherCAServerCertificate, certificates.otherCAServerKey,
                                [](const RecordedRequest&) { return ScriptedReply::status(200, "x"); });
    const std::pair<std::string, std::string> cases[] = {
        {otherCA.baseURL() + "/", failure(CURLE_PEER_FAILED_VERIFICATION)},
        // The certificate names 127.0.0.1 only.
        {"https://localhost:" + std::to_string(trusted.port()) + "/", failure(CURLE_PEER_FAILED_VERIFICATION)},
        {"http://127.0.0.1:" + std::to_string(trusted.port()) + "/", failure(URLErrorCode::NotHTTPS)},
        {"not a url", failure(URLErrorCode::InvalidURL)},
    };
    for (auto& [url, expected] : cases) {
        auto delegate = load(URLRequest(url));
        EXPECT_EQ(expected, joined(delegate->events)) << url;
    }
    // Zero recorded requests on both servers shows that every refusal happened before any HTTP
    // request was sent.
    EXPECT_EQ(0u, trusted.requests().size() + otherCA.requests().size());
}

// Every failure to connect writes one line saying why: where (scheme, host and port only: no path, no
// query, no header) and the cause as libcurl and the system found it. The delegate still hears the code.
TEST_F(URLConnectionTest, AFailedConnectionLogsItsCause)
{
    auto& certificates = TestCertificates::shared();
    ScriptedHttpsServer trusted([](const RecordedRequest&) { return ScriptedReply::status(200, "x"); });
    ScriptedHttpsServer otherCA(certificates.otherCAServerCertificate, certificates.otherCAServerKey,
                                [](const RecordedRequest&) { return ScriptedReply::status(200, "x"); });
    // A port nobody listens on: bound, never listening.
    int closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A port that takes connections but never answers the TLS handshake.
    int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so bind lets the kernel pick a free loopback port,
    // and getsockname reads back the port it chose.
    auto bindLoopback = [](int fd) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
        EXPECT_EQ(0, ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length));
        return std::to_string(ntohs(address.sin_port));
    };
    const std::string closedPort = bindLoopback(closed);
    const std::string silentPort = bindLoopback(silent);
    // Only silent listens: its connections complete in the kernel backlog but nothing answers TLS,
    // so the connect time-out fires, while closed stays bound without listening and refuses.
    ASSERT_EQ(0, ::listen(silent, 4));
    const std::string trustedPort = std::to_string(trusted.port());
    const std::string otherPort = std::to_string(otherCA.port());

    const struct {
        const char* what;
        std::string url;
        int code;
        std::string where; // after "URLConnection: GET "
        std::string cause; // within the line
    } cases[] = {
        {"a certificate of another CA", "https://127.0.0.1:" + otherPort, CURLE_PEER_FAILED_VERIFICATION,
         "https://127.0.0.1:" + otherPort, "SSL certificate problem"},
        {"a host name the certificate does not name", "https://localhost:" + trustedPort,
         CURLE_PEER_FAILED_VERIFICATION, "https://localhost:" + trustedPort, "'localhost'"},
        {"a refused port", "https://127.0.0.1:" + closedPort, CURLE_COULDNT_CONNECT, "https://127.0.0.1:" + closedPort,
         "Connection refused"},
        {"a connect time-out", "https://127.0.0.1:" + silentPort, CURLE_OPERATION_TIMEDOUT,
         "https://127.0.0.1:" + silentPort, "timeout"},
        {"a host that does not resolve", "https://no-such-host.invalid", CURLE_COULDNT_RESOLVE_HOST,
         "https://no-such-host.invalid:443", "no-such-host.invalid"},
    };
    for (auto& c : cases) {
        std::vector<std::string> lines;
        // The sink collects every log line written during this case, and it is reset right after
        // load so later cases and tests log normally.
        Log::setSink([&](const std::string& line) { lines.push_back(line); });
        // The path, the query and the header carry markers that the check further down requires to
        // be absent from the logged line.
        URLRequest request(c.url + "/folder/a%20file.txt?access_token=query-secret&fields=size");
        request.setValue("Bearer header-secret", "Authorization");
        // Half a second keeps the silent-port case short; the other cases fail before this limit.
        request.setConnectTimeout(0.5);
        auto delegate = load(request);
        Log::setSink(nullptr);
        EXPECT_EQ(failure(c.code), joined(delegate->events)) << c.what;
        ASSERT_EQ(1u, lines.size()) << c.what;
        const std::string& line = lines[0];
        // The host that does not resolve is logged with ":443", so a URL without a port is logged
        // with the https default filled in.
        EXPECT_TRUE(line.starts_with("URLConnection: GET " + c.where + " failed: ")) << c.what << ": " << line;
        EXPECT_NE(std::string::npos, line.find(c.cause)) << c.what << ": " << line;
        for (const char* hidden : {"secret", "?", "folder", "a%20file"})
            EXPECT_EQ(std::string::npos, line.find(hidden)) << c.what << ": " << line;
    }
    ::close(closed);
    ::close(silent);
}

// Port 1 is never tried because the body file is missing; the point is that create reports nothing
// synchronously and the failure comes only once the loop runs.
TEST_F(URLConnectionTest, FailuresFoundBeforeSendingArriveOnALaterTurn)
{
    URLRequest request("https://127.0.0.1:1/");
    request.setBodyFile(context.scratch() + "/missing");
    auto delegate = std::make_shared<RecordingConnectionDelegate>();
    auto connection = URLConnection::create(request, delegate);
    EXPECT_TRUE(delegate->events.empty());
    ASSERT_TRUE(context.runUntil([&] { return delegate->ended(); }));
    EXPECT_EQ(failure(URLErrorCode::CannotReadBodyFile), joined(delegate->events));
}

TEST_F(URLConnectionTest, BodyFilesThatAreNotRegularFilesSayWhatTheyAre)
{
    // Each body file fails on the network thread; the one before leaves its errno there.
    const std::string fifo = context.scratch() + "/fifo";
    // A FIFO gives a path that exists but is not a regular file.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const struct {
        std::string file;
        std::string cause;
    } rows[] = {
        {context.scratch() + "/missing", "Cannot read the body file: No such file or directory"},
        {context.scratch(), "Cannot read the body file: Is a directory"},
        {context.scratch() + "/missing", "Cannot read the body file: No such file or directory"},
        {fifo, "Cannot read the body file: it is not a regular file"},
    };
    for (const auto& row : rows) {
        URLRequest request("https://127.0.0.1:1/up");
        request.setMethod("PUT");
        request.setBodyFile(row.file);
        auto delegate = load(request);
        EXPECT_EQ(failure(URLErrorCode::CannotReadBodyFile), joined(delegate->events)) << row.file;
        // The event line is the same for every row; only the failure description tells the causes
        // apart.
        EXPECT_EQ(row.cause, delegate->failure) << row.file;
    }
}

// A kept connection the server closed just as the next request went out: an idempotent request is
// sent once more on a new connection, once only; a request that failed on a new connection is not.
TEST_F(URLConnectionTest, ARequestOnAConnectionTheServerClosedIsSentAgainOnce)
{
    // 201 for PUT and MKCOL, 200 otherwise, and the reply body gives the size of the body
    // received, so the client's body shows which upload the server finally saw.
    ScriptedHttpsServer server([](const RecordedRequest& r) {
        return ScriptedReply::status(r.method == "PUT" || r.method == "MKCOL" ? 201 : 200,
                                     "ok:" + std::to_string(r.body.size()));
    });
    // Sixty seconds of keep-alive lets the warm request leave a connection the next request
    // reuses.
    server.keepAlive(60);
    auto hangUp = ScriptedHttpsServer::HangUp::No;
    // hangUp is captured by reference and set per mode in the loop. "/always" is hung up on every
    // connection; any other target but "/warm" only when it is not the first request on its
    // connection, so a retry on a fresh connection succeeds.
    server.hangUpOn([&hangUp](const RecordedRequest& r) {
        const bool hangsUp = r.target == "/always" || (r.target != "/warm" && r.onConnection > 1);
        return hangsUp ? hangUp : ScriptedHttpsServer::HangUp::No;
    });
    // Large enough that its sending meets the reset.
    const std::string file = context.scratch() + "/body.bin";
    // 900 << 10 is 921600 bytes, large enough that the reset meets the upload while it is still
    // being sent.
    const std::string fileContent(900 << 10, 'f');
    ASSERT_TRUE(FileManager::writeAtomically(file, fileContent));
    const struct {
        std::string method;
        std::string target;
        std::string body; // "@" the body file
        bool warm; // a request before it leaves a kept connection
        size_t sent; // how often the server saw it
        bool succeeds;
    } rows[] = {
        {"GET", "/get", "", true, 2, true},
        {"HEAD", "/head", "", true, 2, true},
        {"PROPFIND", "/propfind", "<D:propfind xmlns:D=\"DAV:\"/>", true, 2, true},
        {"MKCOL", "/mkcol", "", true, 2, true},
        {"PUT", "/put", "bytes", true, 2, true},
        {"PUT", "/put-large", std::string(900 << 10, 'b'), true, 2, true},
        {"PUT", "/put-file", "@", true, 2, true},
        {"DELETE", "/delete", "", true, 2, true},
        {"MOVE", "/move", "", true, 2, true},
        {"COPY", "/copy", "", true, 2, true},
        {"GET", "/always", "", true, 2, false},
        // The connection of the row before failed: this one starts on a new connection.
        {"GET", "/always", "", false, 1, false},
    };
    using HangUp = ScriptedHttpsServer::HangUp;
    // Each of the three hang-up modes runs every row; the map orders them by enum value.
    const std::map<HangUp, std::string> modes = {{HangUp::BeforeBody, ", reset before the body"},
                                                 {HangUp::MidBody, ", reset within the body"},
                                                 {HangUp::AfterBody, ", closed after it"}};
    for (const auto& [mode, modeName] : modes)
        for (const auto& row : rows) {
            hangUp = mode;
            const std::string what =
                row.method + " " + row.target + (row.warm ? " on a kept connection" : "") + modeName;
            // The warm request makes the row's request the second on its connection, so
            // onConnection exceeds 1 and the hang-up applies.
            if (row.warm) {
                URLRequest warm(server.baseURL() + "/warm");
                ASSERT_EQ("response 200, data, finish", joined(load(warm)->events)) << what;
            }
            const size_t before = server.requests().size();
            URLRequest request(server.baseURL() + row.target);
            request.setMethod(row.method);
            if (row.body == "@") request.setBodyFile(file);
            else if (!row.body.empty()) request.setBody(row.body);
            auto delegate = load(request);
            auto seen = server.requests();
            // Dropping the requests recorded before this row, the warm one included, leaves only
            // this row's attempts.
            seen.erase(seen.begin(), seen.begin() + long(before));
            EXPECT_EQ(row.sent, seen.size()) << what;
            if (row.succeeds) {
                EXPECT_TRUE(delegate->last() == "finish" && delegate->events.front().starts_with("response 20"))
                    << what << ": " << joined(delegate->events);
                ASSERT_EQ(2u, seen.size()) << what;
                // The first attempt went out on the kept connection that was hung up, and the
                // retry on a freshly opened one.
                EXPECT_GT(seen[0].onConnection, 1u) << what << ": first on the kept connection";
                EXPECT_EQ(1u, seen[1].onConnection) << what << ": then on a new one";
                // The retry must carry the full body again, including the 921600 bytes read from
                // the file.
                EXPECT_TRUE((row.body == "@" ? fileContent : row.body) == seen[1].body) << what;
                // A HEAD reply has no body, so there is no "ok:" text to compare.
                if (row.method != "HEAD") {
                    EXPECT_EQ("ok:" + std::to_string(seen[1].body.size()), delegate->body) << what;
                }
            } else {
                EXPECT_TRUE(delegate->last().starts_with("fail")) << what << ": " << joined(delegate->events);
            }
        }
}

// The server closes kept connections after 1 s idle: the next request still gets its answer, and a
// connection idle longer than the client's own limit is not used again even while the server keeps it.
TEST_F(URLConnectionTest, IdleConnectionsAreLeftBehind)
{
    // With one second of keep-alive, the server closes any connection left idle that long.
    ScriptedHttpsServer server([](const RecordedRequest& r) { return ScriptedReply::status(207, "ok:" + r.target); });
    server.keepAlive(1);
    auto propfind = [&](const std::string& target) {
        URLRequest request(server.baseURL() + target);
        request.setMethod("PROPFIND");
        request.setBody("<D:propfind xmlns:D=\"DAV:\"/>");
        return load(request);
    };
    EXPECT_EQ("response 207, data, finish", joined(propfind("/a")->events));
    // Waits up to 10 s for the server to close the idle connection; "/b" must then still succeed,
    // on a second connection.
    ASSERT_TRUE(context.runUntil([&] { return server.idleClosures() == 1; }, 10));
    EXPECT_EQ("response 207, data, finish", joined(propfind("/b")->events));
    EXPECT_EQ(2u, server.connectionCount());
    // Bodies small and large, each sent after the server closed the connection it came on.
    for (size_t size : {size_t(100), size_t(900) << 10}) {
        const size_t closures = server.idleClosures();
        ASSERT_TRUE(context.runUntil([&] { return server.idleClosures() == closures + 1; }, 10));
        URLRequest request(server.baseURL() + "/put");
        request.setMethod("PUT");
        request.setBody(std::string(size, 'x'));
        EXPECT_EQ("response 207, data, finish", joined(load(request)->events)) << size;
    }
    // The closure count is taken before keep-alive goes to 60 s; from then on the server closes
    // nothing, so any fresh connection was the client's choice.
    const size_t closures = server.idleClosures();

    server.keepAlive(60);
    EXPECT_EQ("response 207, data, finish", joined(propfind("/c")->events));
    const auto idleSince = std::chrono::steady_clock::now();
    // 1.25 s beyond the client's maximumIdleAge leaves a margin past the limit, within a 30 s
    // wait.
    const auto limit = std::chrono::duration<double>(URLConnection::maximumIdleAge + 1.25);
    ASSERT_TRUE(context.runUntil([&] { return std::chrono::steady_clock::now() - idleSince > limit; }, 30));
    EXPECT_EQ("response 207, data, finish", joined(propfind("/d")->events));
    auto seen = server.requests();
    ASSERT_EQ("/d", seen.back().target);
    // onConnection 1 means "/d" opened a new connection instead of reusing the one idle since
    // "/c".
    EXPECT_EQ(1u, seen.back().onConnection) << "a connection idle past the limit is not used again";
    EXPECT_EQ(closures, server.idleClosures()) << "the server kept the connection: the client left it";
}

TEST_F(URLConnectionTest, RedirectsAreStatusesUnlessAsked)
{
    // target listens on another port, so a redirect to it changes host and port.
    ScriptedHttpsServer target([](const RecordedRequest&) { return ScriptedReply::status(200, "arrived"); });
    ScriptedHttpsServer server([&](const RecordedRequest& r) {
        if (r.target == "/same") return ScriptedReply::status(200, "same");
        if (r.target == "/to-same") return ScriptedReply::status(302, "", {{"Location", "/same"}});
        if (r.target == "/plain") return ScriptedReply::status(302, "", {{"Location", "http://127.0.0.1:9/"}});
        // Each 307 appends an x: "/loop" leads to "/loopx", then "/loopxx", and so on.
        if (r.target.starts_with("/loop")) return ScriptedReply::status(307, "", {{"Location", r.target + "x"}});
        return ScriptedReply::status(302, "moved", {{"Location", target.baseURL() + "/there"}});
    });
    URLRequest request(server.baseURL() + "/start");
    request.setValue("Bearer secret", "Authorization");
    // Not followed by default: the 302 arrives as an ordinary response with its "moved" body.
    auto notFollowed = load(request);
    EXPECT_EQ("response 302, data, finish", joined(notFollowed->events));
    EXPECT_EQ(0u, target.requests().size());

    request.setFollowsRedirects(true);
    auto toOtherPort = load(request);
    EXPECT_EQ("response 200, data, finish", joined(toOtherPort->events));
    EXPECT_EQ("arrived", toOtherPort->body);
    ASSERT_EQ(1u, target.requests().size());
    EXPECT_FALSE(target.requests()[0].header("Authorization")) << "credentials stay with their host and port";

    request.setURL(server.baseURL() + "/to-same");
    auto sameOrigin = load(request);
    EXPECT_EQ("same", sameOrigin->body);
    EXPECT_EQ("Bearer secret", server.requests().back().header("Authorization").value_or("-"));

    request.setURL(server.baseURL() + "/plain");
    EXPECT_EQ(failure(URLErrorCode::NotHTTPS), joined(load(request)->events));
    request.setURL(server.baseURL() + "/loop");
    EXPECT_EQ(failure(URLErrorCode::TooManyRedirects), joined(load(request)->events));
    // "/loop" is the first request and each x is one followed redirect, so five x's in the last
    // target means five redirects were followed.
    EXPECT_EQ("/loopxxxxx", server.requests().back().target) << "five redirects followed, the sixth refused";
}

TEST_F(URLConnectionTest, TimeOutsFire)
{
    // Connect: a socket that listens but never answers the TLS handshake.
    int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 in the zeroed address lets bind pick a free port, which getsockname reads back for
    // the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(0, ::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_EQ(0, ::listen(silent, 4));
    ASSERT_EQ(0, ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length));
    URLRequest connect("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    connect.setConnectTimeout(0.5);
    EXPECT_EQ(failure(CURLE_OPERATION_TIMEDOUT), joined(load(connect)->events));
    ::close(silent);

    // Stall: headers and part of the body, then silence.
    ScriptedHttpsServer server([](const RecordedRequest&) {
        auto reply = ScriptedReply::status(200, std::string(1000, 'x'));
        // bytes holds the headers and the 1000-byte body; stopping 500 bytes before the end sends
        // the headers and the first 500 body bytes, then the stall time-out ends the load.
        reply.stallAfter = reply.bytes.size() - 500;
        return reply;
    });
    URLRequest stall(server.baseURL() + "/");
    stall.setStallTimeout(0.5);
    EXPECT_EQ("response 200, data, " + failure(CURLE_OPERATION_TIMEDOUT), joined(load(stall)->events));
}

TEST_F(URLConnectionTest, DestinationFileAppearsOnlyWhenComplete)
{
    // The "/cut" reply ends early, as the CURLE_PARTIAL_FILE in its cases shows, and "/missing"
    // answers 404.
    ScriptedHttpsServer server([](const RecordedRequest& r) {
        if (r.target == "/cut") return ScriptedReply::cutBody("partial", 100);
        if (r.target == "/missing") return ScriptedReply::status(404, "no such file");
        return ScriptedReply::status(200, "new content");
    });
    const std::string target = context.scratch() + "/target.txt";
    struct Case {
        const char* path;
        const char* existing; // nullptr: no file before
        ReplaceExisting replace;
        std::string events;
        // A download to a file reports no "data" events, since the bytes go to the file; a 404 is
        // delivered to the delegate like a memory load and leaves the file alone.
        const char* content; // afterwards; nullptr: no file
    } cases[] = {
        {"/whole", nullptr, ReplaceExisting::No, "response 200, finish", "new content"},
        {"/whole", "old", ReplaceExisting::Yes, "response 200, finish", "new content"},
        {"/whole", "old", ReplaceExisting::No, "response 200, " + failure(URLErrorCode::DestinationExists), "old"},
        {"/cut", nullptr, ReplaceExisting::Yes, "response 200, " + failure(CURLE_PARTIAL_FILE), nullptr},
        {"/cut", "old", ReplaceExisting::Yes, "response 200, " + failure(CURLE_PARTIAL_FILE), "old"},
        {"/missing", "old", ReplaceExisting::Yes, "response 404, data, finish", "old"},
    };
    for (auto& c : cases) {
        (void)FileManager::removeItem(target);
        if (c.existing) {
            ASSERT_TRUE(FileManager::writeAtomically(target, c.existing));
        }
        URLRequest request(server.baseURL() + c.path);
        request.setDestinationFile(target, c.replace);
        auto delegate = load(request);
        std::string label = std::string(c.path) + " over " + (c.existing ? c.existing : "nothing");
        EXPECT_EQ(c.events, joined(delegate->events)) << label;
        auto content = FileManager::readFile(target);
        if (c.content) {
            EXPECT_EQ(c.content, content ? *content : "-") << label;
        } else {
            EXPECT_FALSE(content) << label;
        }
        // Besides the target, nothing else may remain in the scratch folder, so any temporary file
        // of the download is gone whether it succeeded or failed.
        EXPECT_EQ(c.content ? "target.txt" : "", scratchNames()) << label << ": no temporary file stays";
    }
}

// A destination that is not replaced takes the clash names in turn while its name is taken (by a file,
// a folder or a link, which is not followed), and fails only when the names run out; what is there
// stays as it was and no temporary file is left. The test runs again in a child process where the
// folder cannot hold unnamed files, so that the named download file takes the same way.
TEST_F(URLConnectionTest, ATakenDestinationTakesTheNextFreeClashName)
{
    // The variable is set only in the child started at the end, which then runs the same cases
    // with unnamed files refused.
    const bool named = std::getenv("MORVELT_TEST_NO_UNNAMED_FILES") != nullptr;
    if (named) {
        ASSERT_TRUE(refuseUnnamedFiles());
    }
    ScriptedHttpsServer server([](const RecordedRequest&) { return ScriptedReply::status(200, "new content"); });
    const std::string folder = context.scratch();
    auto contentAt = [](const std::string& path) {
        auto content = FileManager::readFile(path);
        return content ? *content : std::string("-");
    };
    auto names = [](std::vector<std::string> list) {
        // Turns a list into a 1-based attempt-to-name function that yields "" once the list runs
        // out; {"b.txt", "c.txt"} gives b.txt for attempt 1, c.txt for 2 and "" for 3.
        return [list](int attempt) { return attempt <= int(list.size()) ? list[size_t(attempt - 1)] : std::string(); };
    };
    struct Case {
        const char* what;
        std::vector<std::string> taken; // made before the download: "name" a file, "name/" a folder, "name@" a link
        std::vector<std::string> clashNames;
        std::string events;
        std::string landed; // the name holding the new content; empty: none
    } cases[] = {
        {"free", {}, {"b.txt"}, "response 200, finish", "a.txt"},
        {"a file there", {"a.txt"}, {"b.txt", "c.txt"}, "response 200, finish", "b.txt"},
        {"the first clash name taken too", {"a.txt", "b.txt"}, {"b.txt", "c.txt"}, "response 200, finish", "c.txt"},
        {"a folder there", {"a.txt/"}, {"b.txt"}, "response 200, finish", "b.txt"},
        {"a link there", {"a.txt@"}, {"b.txt"}, "response 200, finish", "b.txt"},
        {"every name taken",
         {"a.txt", "b.txt"},
         {"b.txt"},
         "response 200, " + failure(URLErrorCode::DestinationExists),
         ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto left = FileManager::contentsOfDirectory(folder);
        // Every case starts from an empty scratch folder.
        for (auto& name : *left) (void)FileManager::removeItem(folder + "/" + name);
        std::string before;
        for (auto& name : c.taken) {
            // Strips the trailing "/" or "@" marker, so "a.txt@" makes the path ".../a.txt".
            const std::string path = folder + "/" + name.substr(0, name.find_first_of("/@"));
            if (name.ends_with("/")) ASSERT_TRUE(FileManager::createFolder(path));
            else if (name.ends_with("@")) ASSERT_EQ(0, ::symlink("elsewhere", path.c_str()));
            else ASSERT_TRUE(FileManager::writeAtomically(path, "mine"));
        }
        URLRequest request(server.baseURL() + "/");
        request.setDestinationFile(folder + "/a.txt", ReplaceExisting::No, names(c.clashNames));
        EXPECT_EQ(c.events, joined(load(request)->events));
        for (auto& name : c.taken) {
            const std::string path = folder + "/" + name.substr(0, name.find_first_of("/@"));
            if (name.ends_with("/")) EXPECT_TRUE(FileManager::isFolder(path)) << name;
            else if (name.ends_with("@")) EXPECT_EQ(std::filesystem::read_symlink(path).string(), "elsewhere");
            else EXPECT_EQ(contentAt(path), "mine") << name;
        }
        // The link's relative target "elsewhere" would resolve inside this folder, so its absence
        // shows the download never wrote through the link.
        EXPECT_FALSE(std::filesystem::exists(folder + "/elsewhere")) << "the link is not followed";
        if (!c.landed.empty()) {
            EXPECT_EQ(contentAt(folder + "/" + c.landed), "new content");
        }
        std::set<std::string> expected;
        for (auto& name : c.taken) expected.insert(name.substr(0, name.find_first_of("/@")));
        if (!c.landed.empty()) expected.insert(c.landed);
        std::string expectedNames;
        for (auto& name : expected) expectedNames += (expectedNames.empty() ? "" : " ") + name;
        EXPECT_EQ(expectedNames, scratchNames()) << "no temporary file stays";
    }
    // The child returns here, so it does not start another child.
    if (named) return;
    ::setenv("MORVELT_TEST_NO_UNNAMED_FILES", "1", 1);
    // The child inherits the variable set just before; it is removed again right after so later
    // tests in this process run as usual.
    ChildProcess child({std::filesystem::read_symlink("/proc/self/exe").string(),
                        "--gtest_filter=URLConnectionTest.ATakenDestinationTakesTheNextFreeClashName"});
    ::unsetenv("MORVELT_TEST_NO_UNNAMED_FILES");
    ASSERT_TRUE(child.started());
    // A child still running after 60 s counts as -1 and fails the check, and its output is shown.
    EXPECT_EQ(child.waitForExit(60).value_or(-1), 0) << "with named download files:\n" << child.output();
}

// A downloaded file gets the mode of any new file of the user: 0666 less the umask.
TEST_F(URLConnectionTest, DownloadedFilesTakeTheUsersMode)
{
    ScriptedHttpsServer server([](const RecordedRequest&) { return ScriptedReply::status(200, "content"); });
    const std::string target = context.scratch() + "/target.txt";
    // The umask is set for each row below; the previous one is saved and restored at the end.
    const mode_t previous = ::umask(022);
    // Each mode is 0666 with the umask's bits cleared: 022 gives 0644, 027 gives 0640, 002 gives
    // 0664.
    for (auto [mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {027, 0640}, {002, 0664}}) {
        for (auto replace : {ReplaceExisting::No, ReplaceExisting::Yes}) {
            (void)FileManager::removeItem(target);
            if (replace == ReplaceExisting::Yes) {
                ASSERT_TRUE(FileManager::writeAtomically(target, "old"));
            }
            ::umask(mask);
            URLRequest request(server.baseURL() + "/");
            request.setDestinationFile(target, replace);
            EXPECT_EQ("response 200, finish", joined(load(request)->events));
            struct stat info {};
            ASSERT_EQ(0, ::stat(target.c_str(), &info));
            EXPECT_EQ(mode, info.st_mode & 0777) << "umask " << std::oct << mask;
            EXPECT_EQ("target.txt", scratchNames());
        }
    }
    ::umask(previous);
}

// The child half of the test below: downloads MORVELT_TEST_DOWNLOAD_URL to MORVELT_TEST_DOWNLOAD_TARGET
// until it is killed, with unnamed files refused when MORVELT_TEST_NO_UNNAMED_FILES is set. Skipped
// in an ordinary run.
TEST(URLConnectionDownloadChild, DownloadsUntilKilled)
{
    const char* url = std::getenv("MORVELT_TEST_DOWNLOAD_URL");
    const char* target = std::getenv("MORVELT_TEST_DOWNLOAD_TARGET");
    if (!url || !target) GTEST_SKIP() << "run by KilledDownloadsLeaveNothing only";
    if (std::getenv("MORVELT_TEST_NO_UNNAMED_FILES")) {
        ASSERT_TRUE(refuseUnnamedFiles());
    }
    URLRequest request(url);
    request.setDestinationFile(target, ReplaceExisting::Yes);
    auto delegate = std::make_shared<RecordingConnectionDelegate>();
    auto connection = URLConnection::create(std::move(request), delegate);
    // The parent kills this process while the download stalls half-way, so the loop should never
    // return within its 60 s.
    NetworkTestContext::runUntil([&] { return delegate->ended(); }, 60);
    ADD_FAILURE() << "the download ended before it was killed: " << delegate->last();
}

// A download killed half-way (SIGKILL, nothing runs after it) leaves nothing in the target's folder.
// Where the folder cannot hold unnamed files, the download's named file waits in the container's
// folder for leftovers, which the next launch clears.
TEST_F(URLConnectionTest, KilledDownloadsLeaveNothing)
{
    // half is 1 MiB of a 2 MiB body; stopping half before the end of bytes sends the headers and
    // the first MiB, then holds the child there.
    constexpr size_t half = 1 << 20;
    ScriptedHttpsServer server([](const RecordedRequest&) {
        ScriptedReply reply = ScriptedReply::status(200, std::string(2 * half, 'x'));
        reply.stallAfter = reply.bytes.size() - half; // the headers and the first half
        return reply;
    });
    const std::string folder = context.scratch() + "/downloads";
    ASSERT_TRUE(FileManager::createFolder(folder));
    const std::string leftovers = DownloadFile::leftoverFolder();
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed file" : "named file");
        ::setenv("MORVELT_TEST_DOWNLOAD_URL", (server.baseURL() + "/big").c_str(), 1);
        ::setenv("MORVELT_TEST_DOWNLOAD_TARGET", (folder + "/big.bin").c_str(), 1);
        ::setenv("MORVELT_HOME", Container::current()->home().c_str(), 1);
        if (!unnamed) ::setenv("MORVELT_TEST_NO_UNNAMED_FILES", "1", 1);
        ChildProcess child({std::filesystem::read_symlink("/proc/self/exe").string(),
                            "--gtest_filter=URLConnectionDownloadChild.DownloadsUntilKilled"});
        // Removed right after the child started, so later runs of the loop and later tests do not
        // inherit them.
        for (auto name : {"MORVELT_TEST_DOWNLOAD_URL", "MORVELT_TEST_DOWNLOAD_TARGET", "MORVELT_HOME",
                          "MORVELT_TEST_NO_UNNAMED_FILES"})
            ::unsetenv(name);
        ASSERT_TRUE(child.started());

        // The child holds a file of the expected folder open with the first half written: kill it there.
        const std::string writtenIn = unnamed ? folder : leftovers;
        // Scans the child's open descriptors: the link text gives the file's path, which must
        // start with the expected folder, and stat through the descriptor entry reads the size of
        // the file it points to, even one without a name in that folder.
        auto halfWritten = [&] {
            std::error_code error;
            const std::string fds = "/proc/" + std::to_string(child.pid()) + "/fd";
            for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
                std::error_code ignored;
                const auto link = std::filesystem::read_symlink(entry.path(), ignored).string();
                struct stat info {};
                // rfind(prefix, 0) == 0 is a prefix test.
                if (link.rfind(writtenIn + "/", 0) == 0 && ::stat(entry.path().c_str(), &info) == 0 &&
                    size_t(info.st_size) == half)
                    return true;
            }
            return false;
        };
        bool written = false;
        // Polls every 10 ms for up to 30 s until the first half is on disk.
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             !written && std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(10)))
            written = halfWritten();
        ASSERT_TRUE(written) << child.output();
        // SIGKILL lets no clean-up code run in the child, so whatever the download left behind
        // stays on disk.
        ASSERT_EQ(0, ::kill(child.pid(), SIGKILL));
        ASSERT_TRUE(child.waitForExit(10));

        auto names = FileManager::contentsOfDirectory(folder);
        ASSERT_TRUE(names);
        std::string left;
        for (const auto& name : *names) left += name + " ";
        EXPECT_EQ("", left) << "a killed download left a file beside its target";
        if (!unnamed) {
            auto waiting = FileManager::contentsOfDirectory(leftovers);
            ASSERT_TRUE(waiting && waiting->size() == 1) << "the named file waits in " << leftovers;
            // The named file's name must begin with ".big.bin.part-", after the target's name.
            EXPECT_EQ(0u, waiting->front().rfind(".big.bin.part-", 0)) << waiting->front();
            EXPECT_TRUE(DownloadFile::removeLeftovers());
            // removeLeftovers takes the leftover folder itself away, not only its contents.
            EXPECT_FALSE(FileManager::fileExists(leftovers)) << "the leftovers are cleared";
        }
    }
}

TEST_F(URLConnectionTest, MemoryResponsesHaveACap)
{
    ScriptedHttpsServer server(
        [](const RecordedRequest&) { return ScriptedReply::status(200, std::string(5000, 'x')); });
    URLRequest request(server.baseURL() + "/");
    // One byte below the 5000-byte body, so the cap is crossed by exactly one byte.
    request.setMaximumMemoryBytes(4999);
    auto delegate = load(request);
    EXPECT_EQ(failure(URLErrorCode::ResponseTooLarge), delegate->last());
    // The bytes delivered before the failure stay within the cap.
    EXPECT_LE(delegate->body.size(), 4999u);
}

TEST_F(URLConnectionTest, NothingArrivesAfterCancel)
{
    ScriptedHttpsServer server([](const RecordedRequest& r) {
        if (r.target == "/other") return ScriptedReply::status(200, "other");
        // Four MiB (4 << 20) leaves data still to come after each cancel.
        return ScriptedReply::status(200, std::string(4 << 20, 'x'));
    });
    auto cancelled = std::make_shared<RecordingConnectionDelegate>();
    // The cancel happens from inside the response callback, before any data event.
    cancelled->onResponse = [](URLConnection& c) { c.cancel(); };
    auto connection = URLConnection::create(URLRequest(server.baseURL() + "/big"), cancelled);

    // A download to a file, cancelled as soon as its answer begins: its temporary file goes too.
    auto toFile = std::make_shared<RecordingConnectionDelegate>();
    toFile->onResponse = [](URLConnection& c) { c.cancel(); };
    URLRequest download(server.baseURL() + "/big");
    download.setDestinationFile(context.scratch() + "/big", ReplaceExisting::Yes);
    auto fileConnection = URLConnection::create(download, toFile);

    // Waits until both cancelled connections have had their response.
    ASSERT_TRUE(context.runUntil([&] { return !cancelled->events.empty() && !toFile->events.empty(); }));
    // Later answers of other connections arrive; none of the cancelled ones do.
    auto later = load(URLRequest(server.baseURL() + "/other"));
    EXPECT_EQ("response 200, data, finish", joined(later->events));
    // Three connections in all, and the download's temporary file removed, before the cancelled
    // delegates are checked once more.
    EXPECT_TRUE(context.runUntil([&] { return server.connectionCount() == 3 && scratchNames().empty(); }))
        << scratchNames();
    // Only the response line: no data, finish or fail reached either delegate after cancel.
    EXPECT_EQ("response 200", joined(cancelled->events));
    EXPECT_EQ("response 200", joined(toFile->events));
    EXPECT_FALSE(connection->isRunning());
    EXPECT_EQ(0u, URLConnection::runningCount());
}

TEST_F(URLConnectionTest, UploadsStreamFromAFile)
{
    ScriptedHttpsServer server(
        [](const RecordedRequest& r) { return ScriptedReply::status(201, r.body.substr(0, 3)); });
    const std::string file = context.scratch() + "/upload.bin";
    std::string content;
    // 300000 bytes cycling a to z, so each offset holds a predictable letter.
    for (int i = 0; i < 300000; ++i) content += char('a' + i % 26);
    ASSERT_TRUE(FileManager::writeAtomically(file, content));
    const struct {
        const char* name;
        std::optional<URLRequest::ByteRange> range;
        std::string sent; // empty: fails before sending
    } rows[] = {{"whole", std::nullopt, content},
                {"a middle part", URLRequest::ByteRange{100001, 150000}, content.substr(100001, 150000)},
                {"the tail", URLRequest::ByteRange{299990, 10}, content.substr(299990)},
                {"past the end", URLRequest::ByteRange{299990, 11}, {}}};
    for (const auto& row : rows) {
        const size_t before = server.requests().size();
        URLRequest request(server.baseURL() + "/up");
        request.setMethod("PUT");
        if (row.range) request.setBodyFile(file, row.range->offset, row.range->length);
        else request.setBodyFile(file);
        // With "Expect: 100-continue" the request waits for the server's go-ahead before its body
        // is sent.
        request.setValue("100-continue", "Expect");
        auto delegate = load(request);
        if (row.sent.empty()) {
            EXPECT_EQ(failure(URLErrorCode::CannotReadBodyFile), joined(delegate->events)) << row.name;
            // A range past the end fails before sending, so the server records nothing new.
            EXPECT_EQ(server.requests().size(), before) << row.name;
            continue;
        }
        EXPECT_EQ("response 201, data, finish", joined(delegate->events)) << row.name;
        auto seen = server.requests().at(before);
        EXPECT_EQ("PUT", seen.method);
        // Content-Length must equal the range's length, not the file's size.
        EXPECT_EQ(std::to_string(row.sent.size()), seen.header("Content-Length").value_or("-")) << row.name;
        EXPECT_TRUE(seen.body == row.sent) << row.name;
    }
}

TEST_F(URLConnectionTest, ChallengesAreAnsweredOrBecomeTheResponse)
{
    ScriptedHttpsServer server([](const RecordedRequest& r) {
        // "u:p" passes; anything else is challenged again.
        if (r.header("Authorization").value_or("") == "Basic dTpw") return ScriptedReply::status(200, "in");
        return ScriptedReply::status(401, "who?", {{"WWW-Authenticate", "Basic realm=\"dav\""}});
    });
    struct Case {
        const char* name;
        std::function<void(URLConnection&, const AuthenticationChallenge&)> answer;
        std::string events;
    } cases[] = {
        {"right credential",
         [](URLConnection& c, auto&) {
             c.useCredential({"u", "p"});
         },
         "challenge Basic 0, response 200, data, finish"},
        {"wrong, then right",
         [](URLConnection& c, const AuthenticationChallenge& ch) {
             // previousFailureCount is 0 on the first challenge and 1 after one rejected
             // credential, so the second attempt sends the right password.
             c.useCredential({"u", ch.previousFailureCount == 0 ? "wrong" : "p"});
         },
         "challenge Basic 0, challenge Basic 1, response 200, data, finish"},
        {"wrong, then cancelled",
         [](URLConnection& c, const AuthenticationChallenge& ch) {
             if (ch.previousFailureCount == 0) c.useCredential({"u", "wrong"});
             else c.cancel();
         },
         "challenge Basic 0, challenge Basic 1"},
        {"no answer", nullptr, "challenge Basic 0, response 401, data, finish"},
    };
    for (auto& c : cases) {
        auto delegate = std::make_shared<RecordingConnectionDelegate>();
        delegate->onChallenge = c.answer;
        auto connection = URLConnection::create(URLRequest(server.baseURL() + "/"), delegate);
        // A connection cancelled during a challenge reports no end, so the wait also stops once it
        // is no longer running.
        ASSERT_TRUE(context.runUntil([&] { return delegate->ended() || !connection->isRunning(); })) << c.name;
        EXPECT_EQ(c.events, joined(delegate->events)) << c.name;
        // The realm comes from the WWW-Authenticate header, and the host from the server's base
        // URL.
        EXPECT_EQ("dav", delegate->challenges.at(0).realm);
        EXPECT_EQ("127.0.0.1", delegate->challenges.at(0).host);
    }
}

} // namespace
