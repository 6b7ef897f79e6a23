/*
 * Drives WebDavClient against a ScriptedHttpsServer whose answer to each HTTP method is set in
 * `replies`, so the exact wire form of requests and the outcome of each status can be checked
 * without a real WebDAV server. `operations` gives one client call per method. The tests run these
 * calls, pump the NetworkTestContext until the RecordingWebDavDelegate gains a line, and then
 * inspect the server's recorded requests. Covered are escaping and headers, which statuses count
 * as success, listing XML as servers send it, requests refused before sending, a single answer to
 * a challenge, cut downloads, and the lifetime of clients with requests in flight.
 */
#include "cloud/webdav/WebDavClient.h"
#include "cloud/webdav/tests/RecordingWebDavDelegate.h"
#include "platform/foundation/FileManager.h"
#include "tests/support/servers/NetworkTestContext.h"
#include "tests/support/servers/ScriptedHttpsServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// A scripted server answering each method with the status a test sets, and a client over its "/dav".
class WebDavClientScriptedTest : public ::testing::Test {
protected:
    NetworkTestContext context;
    // The defaults are each method's ordinary success. The listing's 207 carries an empty
    // multistatus so that it parses to no entries.
    std::map<std::string, ScriptedReply> replies = {
        {"PROPFIND", ScriptedReply::status(207, "<D:multistatus xmlns:D=\"DAV:\"/>")},
        {"DELETE", ScriptedReply::status(204)},
        {"COPY", ScriptedReply::status(201)},
        {"MOVE", ScriptedReply::status(201)},
        {"MKCOL", ScriptedReply::status(201)},
        {"PUT", ScriptedReply::status(201)},
        {"GET", ScriptedReply::status(200, "remote content")},
    };
    // The handler looks up `replies` on every request, so a test that changes an entry affects the
    // next request; a method with no entry would make at() throw.
    ScriptedHttpsServer server{[this](const RecordedRequest& r) { return replies.at(r.method); }};
    std::shared_ptr<RecordingWebDavDelegate> delegate = std::make_shared<RecordingWebDavDelegate>();
    // The base URL has a path, so every request target should start with "/dav"; the token is
    // given as the full Authorization value.
    std::shared_ptr<WebDavClient> client = WebDavClient::create(server.baseURL() + "/dav", std::string("OAuth abc"));
    std::string local = context.scratch() + "/local.txt";

    void SetUp() override
    {
        client->setDelegate(delegate);
        ASSERT_TRUE(FileManager::writeAtomically(local, "hello"));
    }

    std::string next()
    {
        size_t before = delegate->reports.size();
        EXPECT_TRUE(context.runUntil([&] { return delegate->reports.size() > before; })) << "no report";
        return delegate->last();
    }

    using Operation = std::function<void(WebDavClient&)>;
    std::map<std::string, Operation> operations()
    {
        // Captured by value, so the GET and PUT lambdas carry their own copy of the local path.
        std::string target = local;
        return {
            {"PROPFIND", [](WebDavClient& c) { c.getFileListFrom("/My Docs/"); }},
            {"DELETE", [](WebDavClient& c) { c.remove("/a b/c#d"); }},
            {"COPY", [](WebDavClient& c) { c.copy("/a", "/r&d #1 100%?.txt"); }},
            {"MOVE", [](WebDavClient& c) { c.move("/a", "/b", Overwrite::Yes); }},
            {"MKCOL", [](WebDavClient& c) { c.createFolder("/Ü"); }},
            {"PUT", [target](WebDavClient& c) { c.upload(target, "/up.txt"); }},
            {"GET", [target](WebDavClient& c) { c.download("/f", target); }},
        };
    }
};

TEST_F(WebDavClientScriptedTest, SendsEachRequestsMethodPathAndHeaders)
{
    const std::string origin = server.baseURL();
    // Targets show each path percent-encoded below "/dav": a blank as %20, '#' as %23, 'Ü' as its
    // UTF-8 bytes. Destination is a full URL on the same origin. COPY with no flag sends Overwrite
    // F; MOVE with Overwrite::Yes sends T.
    struct Case {
        const char* method;
        const char* report;
        const char* target;
        std::vector<std::pair<std::string, std::string>> headers; // "-": must be absent
    } cases[] = {
        {"PROPFIND", "list", "/dav/My%20Docs/", {{"Depth", "1"}, {"Overwrite", "-"}}},
        {"DELETE", "removed /a b/c#d", "/dav/a%20b/c%23d", {{"Depth", "-"}}},
        {"COPY",
         "copied",
         "/dav/a",
         {{"Destination", origin + "/dav/r%26d%20%231%20100%25%3F.txt"}, {"Overwrite", "F"}}},
        {"MOVE", "moved", "/dav/a", {{"Destination", origin + "/dav/b"}, {"Overwrite", "T"}}},
        {"MKCOL", "created", "/dav/%C3%9C", {}},
        {"PUT",
         "uploaded",
         "/dav/up.txt",
         {{"Content-Length", "5"}, {"Content-Type", "application/binary"}, {"Expect", "100-continue"}}},
        {"GET", "downloaded ", "/dav/f", {}},
    };
    auto ops = operations();
    for (auto& c : cases) {
        ops.at(c.method)(*client);
        // starts_with is used because the download's line ends with the local path.
        EXPECT_TRUE(next().starts_with(c.report)) << c.method << ": " << delegate->last();
        auto seen = server.requests().back();
        EXPECT_EQ(c.method, seen.method);
        EXPECT_EQ(c.target, seen.target) << c.method;
        EXPECT_EQ("OAuth abc", seen.header("Authorization").value_or("-")) << c.method;
        for (auto& [name, value] : c.headers)
            EXPECT_EQ(value, seen.header(name).value_or("-")) << c.method << " " << name;
        // Content-Length may appear at most once, even for PUT, where it comes from the 5-byte
        // file.
        auto lengths = std::count_if(seen.headers.begin(), seen.headers.end(),
                                     [](auto& h) { return h.first == "Content-Length"; });
        EXPECT_LE(lengths, 1) << c.method;
    }
    // Index 5 is the PUT, because the cases run in this order against a server that has seen
    // nothing else.
    EXPECT_EQ("hello", server.requests()[5].body) << "the upload's body is the file";
    EXPECT_EQ("remote content", *FileManager::readFile(local)) << "the download replaced the local file";

    // Without credentials no Authorization header is sent, and with no path in the base URL the
    // target is the path alone.
    auto anonymous = WebDavClient::create(server.baseURL());
    anonymous->setDelegate(delegate);
    anonymous->createFolder("/x");
    EXPECT_EQ("created", next());
    EXPECT_FALSE(server.requests().back().header("Authorization"));
    EXPECT_EQ("/x", server.requests().back().target);
}

TEST_F(WebDavClientScriptedTest, OnlyEachMethodsSuccessStatusesSucceed)
{
    // Each status is tried on its own. A status outside a method's success list fails even when it
    // is 2xx, such as 207 for DELETE or 204 and 206 for GET.
    const std::map<std::string, std::pair<std::vector<int>, std::vector<int>>> statuses = {
        // method: statuses that succeed, statuses that fail
        {"PROPFIND", {{207}, {200, 404}}},  {"DELETE", {{200, 204}, {207, 404}}},
        {"COPY", {{201, 204}, {207, 412}}}, {"MOVE", {{201, 204}, {207, 409}}},
        {"MKCOL", {{201}, {200, 405}}},     {"PUT", {{200, 201, 204}, {207, 507}}},
        {"GET", {{200}, {204, 206}}},
    };
    auto ops = operations();
    for (auto& [method, lists] : statuses) {
        for (bool succeeds : {true, false}) {
            for (int status : succeeds ? lists.first : lists.second) {
                // Only a 207 listing needs a multistatus that parses; every other reply carries a
                // plain body.
                replies[method] = method == "PROPFIND" && status == 207
                    ? ScriptedReply::status(207, "<D:multistatus xmlns:D=\"DAV:\"/>")
                    : ScriptedReply::status(status, "body");
                // Restored each time so a failed GET can be shown to leave the local file as it
                // was.
                ASSERT_TRUE(FileManager::writeAtomically(local, "hello"));
                ops.at(method)(*client);
                std::string report = next();
                EXPECT_EQ(succeeds, report.find(" error ") == std::string::npos)
                    << method << " " << status << ": " << report;
                if (!succeeds) {
                    // A failure reports the HTTP status itself, e.g. "list error 404".
                    EXPECT_TRUE(report.ends_with(std::to_string(status))) << report;
                }
                if (method == "GET" && !succeeds) {
                    EXPECT_EQ("hello", *FileManager::readFile(local));
                }
            }
        }
    }
    // A download cancelled on its status leaves no temporary file (removed on the network thread).
    EXPECT_TRUE(context.runUntil([&] { return FileManager::contentsOfDirectory(context.scratch())->size() == 1; }, 10));
    // 26 = 12 success statuses (1+2+2+2+1+3+1) plus 14 failure statuses (2 for each of the 7
    // methods).
    EXPECT_EQ(26u, delegate->reports.size()) << "exactly one report per request";
    // No connection may stay open after the last report, including those of the cancelled
    // downloads.
    EXPECT_EQ(0u, client->connectionCount());
}

TEST_F(WebDavClientScriptedTest, ListingReadsWhatServersReallySend)
{
    // The answer mixes in whitespace between elements, an href whose escape is written partly as a
    // character reference, an escaped "../" climb, and an href on another host. Only a.txt and the
    // decoded split name survive, and the folder's own entry is dropped.
    std::string xml = "<?xml version=\"1.0\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n"
                      "  <D:response>\n    <D:href>/dav/My%20Docs/a.txt</D:href>\n"
                      "    <D:propstat><D:prop><D:resourcetype/></D:prop></D:propstat>\n  </D:response>\n"
                      "  <D:response>\n    <D:href>/dav/My%20Docs/</D:href>\n"
                      "    <D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop></D:propstat>\n"
                      "  </D:response>\n"
                      "  <D:response><D:href>/dav/My%2&#48;Docs/split%2&#48;name/</D:href>"
                      "<D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop></D:propstat>"
                      "</D:response>\n"
                      "  <D:response><D:href>/dav/My%20Docs/..%2F..%2Fsecret</D:href></D:response>\n"
                      "  <D:response><D:href>https://elsewhere.example/dav/My%20Docs/x</D:href></D:response>\n"
                      "</D:multistatus>\n";
    replies["PROPFIND"] = ScriptedReply::status(207, xml);
    client->getFileListFrom("/My Docs/");
    EXPECT_EQ("list /My Docs/a.txt|/My Docs/split name/", next());
    // A truncated document fails the whole listing with the parser's error instead of listing
    // nothing.
    replies["PROPFIND"] = ScriptedReply::status(207, "<D:multistatus");
    client->getFileListFrom("/My Docs/");
    EXPECT_EQ("list error XMLParser 5", next()) << "an answer that is not XML fails the listing";
}

TEST_F(WebDavClientScriptedTest, RefusedRequestsFailOnALaterTurnWithoutSending)
{
    // Each request climbs with "..", names ".", has an empty segment, targets the root, or copies
    // or moves a path onto itself or into its own sub-folder.
    const std::function<void(WebDavClient&)> refused[] = {
        [](WebDavClient& c) { c.createFolder("/a/../b"); },
        [](WebDavClient& c) { c.createFolder("/"); },
        [](WebDavClient& c) { c.remove("/"); },
        [](WebDavClient& c) { c.copy("/a/", "/a/b/c"); },
        [](WebDavClient& c) { c.move("/a", "/a"); },
        [](WebDavClient& c) { c.move("/a", "/b/.."); },
        [this](WebDavClient& c) { c.upload(local, "/x//y"); },
        [this](WebDavClient& c) { c.download("/.", local); },
        [](WebDavClient& c) { c.getFileListFrom("/../"); },
    };
    for (auto& request : refused) {
        request(*client);
        // Nothing new may be reported from inside the call; any earlier lines come from previous
        // rounds.
        EXPECT_TRUE(delegate->reports.empty() || delegate->last().ends_with("refused")) << "not from inside the call";
        size_t before = delegate->reports.size();
        next();
        // Exactly one report per refused request.
        EXPECT_EQ(before + 1, delegate->reports.size());
        EXPECT_TRUE(delegate->last().ends_with(" error refused")) << delegate->last();
    }
    // No refused request ever reaches the server.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebDavClientScriptedTest, AChallengeIsAnsweredOnce)
{
    // Every PROPFIND, the retry included, gets a 401 with a Basic challenge.
    replies["PROPFIND"] = ScriptedReply::status(401, "", {{"WWW-Authenticate", "Basic realm=\"dav\""}});
    auto withPassword = WebDavClient::create(server.baseURL(), "u", "secret");
    withPassword->setDelegate(delegate);
    withPassword->getFileListFrom("/");
    EXPECT_EQ("auth error", next());
    auto seen = server.requests();
    // The first request goes without credentials; only after the challenge is Authorization sent,
    // once, and the second 401 ends the request as an auth error.
    ASSERT_EQ(2u, seen.size());
    EXPECT_FALSE(seen[0].header("Authorization"));
    EXPECT_EQ("Basic dTpzZWNyZXQ=", seen[1].header("Authorization").value_or("-"));
}

TEST_F(WebDavClientScriptedTest, ACutDownloadLeavesTheLocalFileAlone)
{
    // The server announces 1000 bytes but sends only "partial", so the download ends early.
    replies["GET"] = ScriptedReply::cutBody("partial", 1000);
    client->download("/f", local);
    EXPECT_EQ("download error URLConnection 18", next());
    EXPECT_EQ("hello", *FileManager::readFile(local));
    // Only local.txt remains, so the partial temporary file is gone.
    EXPECT_EQ(1u, FileManager::contentsOfDirectory(context.scratch())->size());
}

TEST_F(WebDavClientScriptedTest, RequestsInFlightKeepTheClientAndReportToNobodyOnceTheDelegateIsGone)
{
    // A weak pointer tracks whether the client lives on after the test drops its own reference.
    std::weak_ptr<WebDavClient> weak = client;
    client->createFolder("/kept");
    client.reset();
    EXPECT_FALSE(weak.expired()) << "held by its request";
    EXPECT_EQ("created", next());
    // Once its last request has reported, the client is released.
    EXPECT_TRUE(context.runUntil([&] { return weak.expired(); }, 5));

    auto other = WebDavClient::create(server.baseURL());
    other->setDelegate(delegate);
    other->createFolder("/late");
    // The delegate goes away before the answer arrives; the request still completes and releases
    // its connection, with nobody to report to.
    delegate.reset();
    EXPECT_TRUE(context.runUntil([&] { return other->connectionCount() == 0; }));
    // Both creates reached the server.
    EXPECT_EQ(2u, server.requests().size());
}

} // namespace
