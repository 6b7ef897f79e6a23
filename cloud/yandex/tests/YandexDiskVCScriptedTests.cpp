// The Yandex Disk browser against a scripted server: the quota request on the wire, the free space,
// and the answers that end in the no-connection path.
#include "browser/tests/FolderTestSupport.h" // LogCapture
#include "cloud/common/tests/CloudBrowserTestSupport.h"
#include "cloud/yandex/tests/YandexTestSupport.h"

#include "core/ClipboardManager.h"
#include "tests/support/servers/ScriptedHttpsServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <utility>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// A depth-0 answer with 10000 available and 2000 used bytes; the tests expect these as the free
// space and the used space.
const char* const quotaAnswer =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:multistatus xmlns:d=\"DAV:\">\n <d:response>\n"
    "  <d:href>/</d:href>\n  <d:propstat><d:status>HTTP/1.1 200 OK</d:status><d:prop>\n"
    "   <d:quota-available-bytes>10000</d:quota-available-bytes>\n"
    "   <d:quota-used-bytes>2000</d:quota-used-bytes>\n  </d:prop></d:propstat>\n </d:response>\n</d:multistatus>\n";

// Holds the root's own entry, a folder whose href is percent-encoded, and a file; the browser
// lists them as "My Docs/ a.txt".
const char* const rootListing =
    "<d:multistatus xmlns:d=\"DAV:\">"
    "<d:response><d:href>/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/></d:resourcetype>"
    "</d:prop></d:propstat></d:response>"
    "<d:response><d:href>/My%20Docs/</d:href><d:propstat><d:prop><d:resourcetype><d:collection/>"
    "</d:resourcetype></d:prop></d:propstat></d:response>"
    "<d:response><d:href>/a.txt</d:href><d:propstat><d:prop><d:resourcetype/></d:prop></d:propstat></d:response>"
    "</d:multistatus>";

// Answers the quota request (depth 0) and the listing (depth 1) with what the test sets.
class QuotaServer {
public:
    // The handler runs on the server's thread, so requestsSeen is guarded by the mutex. Anything
    // but PROPFIND gets 201, and the Depth header picks the quota reply or the listing reply.
    QuotaServer() :
        server([this](const RecordedRequest& request) {
            std::lock_guard lock(mutex);
            requestsSeen.push_back(request.method + " " + request.target + " " +
                                   request.header("Overwrite").value_or("-"));
            if (request.method != "PROPFIND") return ScriptedReply::status(201);
            return request.header("Depth").value_or("") == "0" ? quota : listing;
        })
    {
    }
    std::mutex mutex;
    std::vector<std::string> requestsSeen; // "METHOD target Overwrite"
    // Both replies are plain fields that a test replaces before opening the browser.
    ScriptedReply quota = ScriptedReply::status(207, quotaAnswer);
    ScriptedReply listing = ScriptedReply::status(207, rootListing);
    ScriptedHttpsServer server;
};

// Only GET /a.txt is answered with content. While answering it, the server runs the hook the check
// installed, so a name can be taken in the middle of a download.
TEST(YandexDiskVCScripted, APasteIntoALocalFolderKeepsANameTakenMeanwhile)
{
    std::mutex mutex;
    std::function<void()> during; // run while the next download is answered
    ScriptedHttpsServer server([&](const RecordedRequest& request) {
        if (request.method == "PROPFIND")
            return ScriptedReply::status(207, request.header("Depth").value_or("") == "0" ? quotaAnswer : rootListing);
        if (request.method != "GET" || request.target != "/a.txt") return ScriptedReply::status(404);
        std::function<void()> happen;
        {
            std::lock_guard lock(mutex);
            // The hook is taken out under the lock, so it runs for one download only.
            happen = std::exchange(during, nullptr);
        }
        if (happen) happen();
        return ScriptedReply::status(200, "remote");
    });
    YandexFixture fixture(server.baseURL(), "OAuth token123");
    fixture.open();
    // The check gets three callbacks: one that starts a paste of /a.txt to a local target, one
    // that installs the hook, and one that waits for the browser to settle.
    checkNamesTakenDuringALocalPaste({[&](const std::string& target, bool overWrite) {
                                          fixture.browser->needPasteToFolderFile(FileObject::fileWithPath("/a.txt"),
                                                                                 target, overWrite);
                                      },
                                      [&](std::function<void()> happen) {
                                          std::lock_guard lock(mutex);
                                          during = std::move(happen);
                                      },
                                      [&] { return fixture.settle(); }},
                                     fixture.context.scratch());
}

TEST(YandexDiskVCScripted, AsksForTheQuotaThenTheFolder)
{
    QuotaServer quota;
    YandexFixture fixture(quota.server.baseURL(), "OAuth token123");
    fixture.open();
    // The root's own entry is not listed, and the folder's href arrives decoded and with a closing
    // slash.
    EXPECT_EQ("My Docs/ a.txt", fixture.listed());
    EXPECT_EQ(10000, fixture.browser->freeSpace()); // the available bytes are the free space
    EXPECT_EQ(2000, fixture.browser->spaceUsed());

    auto requests = quota.server.requests();
    ASSERT_EQ(2u, requests.size());
    const auto& first = requests[0];
    EXPECT_EQ("PROPFIND", first.method);
    EXPECT_EQ("/", first.target);
    EXPECT_EQ("0", first.header("Depth").value_or("(none)"));
    EXPECT_EQ("OAuth token123", first.header("Authorization").value_or("(none)"));
    // A server may refuse an XML body that does not say what it is (lighttpd answers 415).
    EXPECT_EQ("application/xml; charset=utf-8", first.header("Content-Type").value_or("(none)"));
    EXPECT_EQ(YandexQuotaRequest::body, first.body);
    EXPECT_EQ(104u, first.body.size());
    EXPECT_EQ("PROPFIND", requests[1].method);
    EXPECT_EQ("1", requests[1].header("Depth").value_or("(none)"));
    EXPECT_EQ("OAuth token123", requests[1].header("Authorization").value_or("(none)"));

    // Every listing asks again, quota first.
    fixture.browser->reloadFiles();
    ASSERT_TRUE(fixture.settle());
    requests = quota.server.requests();
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ("0", requests[2].header("Depth").value_or("(none)"));
    EXPECT_EQ("1", requests[3].header("Depth").value_or("(none)"));
}

// Each case opens a fresh browser against a fresh server and checks the same ending: the
// connection message, no overlay, the request count, and the screen gone.
TEST(YandexDiskVCScripted, FailedAnswersLeaveTheScreen)
{
    struct Case {
        std::string what;
        ScriptedReply quota, listing;
        size_t requests; // how many reached the server
        std::string logged; // the browser's line on why it gave up ("" none: the connection logs its own)
        bool plainHTTP = false; // the endpoint set to http: refused before anything goes out
    } cases[] = {
        {"plain http endpoint", ScriptedReply::status(207, quotaAnswer), ScriptedReply::status(207, rootListing), 0, "",
         true},
        {"quota status", ScriptedReply::status(500), ScriptedReply::status(207, rootListing), 1,
         "YandexDiskVC: Could not connect: PROPFIND (quota) answered 500"},
        {"quota 415", ScriptedReply::status(415), ScriptedReply::status(207, rootListing), 1,
         "YandexDiskVC: Could not connect: PROPFIND (quota) answered 415"},
        {"quota 200 instead of 207", ScriptedReply::status(200, quotaAnswer), ScriptedReply::status(207, rootListing),
         1, "YandexDiskVC: Could not connect: PROPFIND (quota) answered 200"},
        {"quota unparsable", ScriptedReply::status(207, "<d:multistatus"), ScriptedReply::status(207, rootListing), 1,
         "YandexDiskVC: Could not connect: PROPFIND (quota) answered 207 with a body that does not parse"},
        {"quota cut", ScriptedReply::cutBody("<d:multi", 400), ScriptedReply::status(207, rootListing), 1, ""},
        {"listing status", ScriptedReply::status(207, quotaAnswer), ScriptedReply::status(404), 2,
         "YandexDiskVC: Could not connect: PROPFIND (folder) answered 404"},
        {"listing unparsable", ScriptedReply::status(207, quotaAnswer), ScriptedReply::status(207, "<x"), 2,
         "YandexDiskVC: Could not connect: PROPFIND (folder) answered 207 with a body that does not parse"},
    };
    for (const auto& c : cases) {
        QuotaServer server;
        server.quota = c.quota;
        server.listing = c.listing;
        std::string endpoint = server.server.baseURL();
        // Replaces the 5 characters "https" with "http" and keeps the rest of the address.
        if (c.plainHTTP) endpoint.replace(0, 5, "http");
        YandexFixture fixture(endpoint, "OAuth secret-token");
        LogCapture log;
        fixture.open();
        std::vector<std::string> browserLines;
        for (const auto& line : log.lines()) {
            // No log line may carry the token.
            EXPECT_EQ(std::string::npos, line.find("secret")) << c.what << ": " << line;
            if (line.starts_with("YandexDiskVC: Could not connect")) browserLines.push_back(line);
        }
        // The browser logs at most one "Could not connect" line; a cut body gives none, since the
        // connection logs its own.
        EXPECT_EQ(c.logged.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.logged}, browserLines)
            << c.what;
        EXPECT_EQ(std::string("Morvelt could not connect to ") + YandexFixture::webDomain, fixture.quickMessage())
            << c.what;
        EXPECT_FALSE(fixture.overlayShowing()) << c.what;
        // A failed quota request stops before the listing, so one request reaches the server; it
        // is two when only the listing fails, and none for plain http.
        EXPECT_EQ(c.requests, server.server.requests().size()) << c.what;
        // After 1.1 s the browser's screen has been popped, leaving one view controller.
        fixture.environment->driver.advance(1.1);
        EXPECT_EQ(1u, fixture.environment->master->viewControllers().size()) << c.what;
    }
}

// An overwriting paste within Yandex Disk must go out first as COPY or MOVE with Overwrite T, and
// no DELETE may appear among its requests.
TEST(YandexDiskVCScripted, AnOverwritingPasteDeletesNothingFirst)
{
    QuotaServer server;
    YandexFixture fixture(server.server.baseURL(), "OAuth t");
    fixture.open();
    auto& clipboard = ClipboardManager::sharedManager();
    struct Case {
        ClipboardMode mode;
        std::string request;
    } cases[] = {
        {ClipboardMode::Copy, "COPY /src/a.txt T"},
        {ClipboardMode::Cut, "MOVE /src/a.txt T"},
    };
    for (const auto& c : cases) {
        FileSet files{FileObject::fileWithPath("/src/a.txt")};
        c.mode == ClipboardMode::Copy
            ? clipboard.copyFiles(files, FileSourceKind::YandexDisk, FileObject::folderWithPath("/src"))
            : clipboard.cutFiles(files, FileSourceKind::YandexDisk, FileObject::folderWithPath("/src"));
        // The browser itself is the source, as for a copy made in it.
        clipboard.setSourceDelegate(fixture.browser);
        {
            std::lock_guard lock(server.mutex);
            // Clears the record so that only this paste's requests are checked.
            server.requestsSeen.clear();
        }
        fixture.browser->prepareToPasteFromClipBoard();
        auto question = fixture.browser->pasteQuestionModalView();
        ASSERT_TRUE(question->isShow());
        fixture.browser->modalViewClickedBtnAtIndex(*question, 0); // Overwrite
        ASSERT_TRUE(fixture.settle());
        std::lock_guard lock(server.mutex);
        ASSERT_FALSE(server.requestsSeen.empty());
        // Requests are recorded as "METHOD target Overwrite", so the trailing "T" is the Overwrite
        // header.
        EXPECT_EQ(c.request, server.requestsSeen[0]);
        for (const auto& line : server.requestsSeen) EXPECT_EQ(std::string::npos, line.find("DELETE")) << line;
    }
}

} // namespace
