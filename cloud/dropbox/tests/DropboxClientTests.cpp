/*
 * Exercises the Dropbox REST client and session against a FakeDropbox service inside a
 * NetworkTestContext. The fixture puts an in-memory keychain in place, catches each browser launch
 * into opened, builds a session and a client whose answers a Recorder keeps by request id, and
 * counts link notifications. signIn drives the whole sign-in: link opens the authorize URL,
 * followAuthorize fetches it and takes the 302 Location, and handleOpenURL consumes that return.
 * Tests then start requests and use Recorder::wait to run the loop until their answer arrives.
 * Some tests lower the static upload sizes, which the fixture destructor restores.
 */
#include "cloud/dropbox/DropboxRestClient.h"
#include "cloud/dropbox/DropboxSession.h"

#include "shell/Notifications.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"
#include "platform/net/OAuth2.h"
#include "platform/net/URLConnection.h"
#include "platform/services/SystemBrowser.h"
#include "tests/support/cloud/FakeDropbox.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include <map>

#include <fstream>

namespace morvelt {
namespace {

using testing::CloudFault;
using testing::FakeDropbox;
using testing::NetworkTestContext;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records what the client reports.
class Recorder : public DropboxRestClientDelegate {
public:
    // Exactly one of result and error is set by the delegate callbacks.
    struct Answer {
        DropboxRequest request;
        std::optional<DropboxResult> result;
        std::optional<DropboxError> error;
    };
    // Keyed by request id; a second answer for the same id replaces the first.
    std::map<uint64_t, Answer> answers;

    void restClientDidFinish(DropboxRestClient&, const DropboxRequest& request, const DropboxResult& result) override
    {
        answers[request.id] = {request, result, std::nullopt};
    }
    void restClientDidFail(DropboxRestClient&, const DropboxRequest& request, const DropboxError& error) override
    {
        answers[request.id] = {request, std::nullopt, error};
    }
    // Runs the loop until an answer for id is recorded; if that times out the EXPECT fails and
    // operator[] returns a freshly inserted Answer with neither result nor error, so callers check
    // before dereferencing.
    const Answer& wait(uint64_t id)
    {
        EXPECT_TRUE(NetworkTestContext::runUntil([&] { return answers.count(id) > 0; }));
        return answers[id];
    }
};

class SessionRecorder : public DropboxSessionDelegate {
public:
    int failures = 0;
    // Counts authorization failures, so tests can check that a refusal is reported exactly once
    // and a transport failure not at all.
    void sessionDidReceiveAuthorizationFailure(DropboxSession&) override { ++failures; }
};

class DropboxClientTest : public ::testing::Test {
protected:
    DropboxClientTest()
    {
        // The keychain and the launcher are installed before the session is created, so anything
        // the session stores or opens goes to these test doubles.
        Keychain::setShared(keychain);
        OAuth2::resetStatesForTesting();
        server.installSettings();
        SystemBrowser::setLauncherForTesting([this](const std::vector<std::string>& argv) {
            // The last argument is the URL handed to the browser; returning true reports the
            // launch as done.
            opened.push_back(argv.back());
            return true;
        });
        session = DropboxSession::create("testkey", "secret", true);
        session->setDelegate(sessionDelegate);
        client = DropboxRestClient::create(session);
        client->setDelegate(recorder);
        links = NotificationCenter::defaultCenter().observe(DB_LINK_NOTIFICATION,
                                                            [this](const Notification&) { ++linkNotifications; });
    }
    ~DropboxClientTest() override
    {
        SystemBrowser::setLauncherForTesting(nullptr);
        Keychain::setShared(nullptr);
        // These statics outlive a test, so the defaults (150 MiB threshold, 8 MiB chunks) are put
        // back after tests that shrink them.
        DropboxRestClient::chunkedUploadThreshold = uint64_t(150) << 20;
        DropboxRestClient::chunkSize = uint64_t(8) << 20;
    }

    // What the authorize page answers to the URL the browser was given: the return URL.
    std::string followAuthorize(const std::string& url)
    {
        std::optional<CloudAnswer> answer;
        // Fetches the authorize URL as the browser would and expects a redirect whose Location is
        // the app's return URL; a missing header yields "".
        auto call = CloudCall::start(URLRequest(url), {}, {}, [&](const CloudAnswer& a) { answer = a; });
        EXPECT_TRUE(NetworkTestContext::runUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->status(), 302);
        return answer->response.value("Location").value_or("");
    }
    // Signs in through the fake service.
    void signIn()
    {
        // Each step must succeed, and the wait ends only once the code exchange has linked the
        // session.
        ASSERT_TRUE(session->link());
        ASSERT_TRUE(session->handleOpenURL(*URL::parse(followAuthorize(opened.back()))));
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return session->isLinked(); }));
    }

    NetworkTestContext context;
    FakeDropbox server;
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::vector<std::string> opened;
    std::shared_ptr<DropboxSession> session;
    std::shared_ptr<SessionRecorder> sessionDelegate = std::make_shared<SessionRecorder>();
    std::shared_ptr<DropboxRestClient> client;
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    int linkNotifications = 0;
    NotificationToken links;
};

TEST_F(DropboxClientTest, SignInReturns)
{
    // Each row alters the real return URL and states whether handleOpenURL takes it and whether
    // the session ends up linked.
    const struct {
        const char* name;
        // Makes the return URL from the real one.
        std::function<std::string(const std::string& real)> alter;
        bool replayFirst;
        bool taken; // the answer: the return of the pending sign-in, whatever it carries
        bool links;
    } rows[] = {
        {"right", [](const std::string& real) { return real; }, false, true, true},
        {"wrong state", [](const std::string& real) { return real.substr(0, real.find("&state=")) + "&state=x"; },
         false, false, false},
        {"no state", [](const std::string& real) { return real.substr(0, real.find("&state=")); }, false, false, false},
        {"replay", [](const std::string& real) { return real; }, true, false, false},
        {"access denied",
         [](const std::string& real) {
             // 7 is the length of "&state=", so only the state value is kept after the error
             // parameter.
             return "db-testkey://2/token?error=access_denied&state=" + real.substr(real.find("&state=") + 7);
         },
         false, true, false},
        {"refused exchange",
         [](const std::string& real) { return "db-testkey://2/token?code=bogus&" + real.substr(real.find("state=")); },
         false, true, false},
    };
    for (const auto& row : rows) {
        (void)keychain->remove("Morvelt: Dropbox"); // nothing stored yet on the first row
        linkNotifications = 0;
        ASSERT_TRUE(session->link());
        const std::string authorize = opened.back();
        // The authorize URL must carry the client id, a code response type, an S256 code
        // challenge, offline token access and a state.
        for (const char* part : {"client_id=testkey", "response_type=code", "code_challenge=",
                                 "code_challenge_method=S256", "token_access_type=offline", "state="})
            EXPECT_NE(authorize.find(part), std::string::npos) << part;
        const std::string real = followAuthorize(authorize);
        // The replay row first consumes the real return and links, then unlinks by clearing the
        // keychain; sending the same return again must be refused.
        if (row.replayFirst) {
            ASSERT_TRUE(session->handleOpenURL(*URL::parse(real)));
            ASSERT_TRUE(NetworkTestContext::runUntil([&] { return linkNotifications == 1; }));
            (void)keychain->remove("Morvelt: Dropbox");
            linkNotifications = 0;
        }
        EXPECT_EQ(session->handleOpenURL(*URL::parse(row.alter(real))), row.taken) << row.name;
        // Whatever the return started (an exchange) has ended.
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return URLConnection::runningCount() == 0; })) << row.name;
        EXPECT_EQ(linkNotifications, row.links ? 1 : 0) << row.name;
        EXPECT_EQ(session->isLinked(), row.links) << row.name;
    }
    // Another app's return is not taken.
    EXPECT_FALSE(session->handleOpenURL(*URL::parse("db-otherkey://2/token?code=a&state=b")));
}

// A rejected return during a second link neither unlinks the session nor changes its access token.
TEST_F(DropboxClientTest, AFailedReturnKeepsAnEarlierSignIn)
{
    signIn();
    const std::string access = session->accessToken();
    ASSERT_TRUE(session->link());
    const std::string real = followAuthorize(opened.back());
    EXPECT_FALSE(session->handleOpenURL(*URL::parse(real.substr(0, real.find("&state=")) + "&state=wrong")));
    EXPECT_TRUE(session->isLinked());
    EXPECT_EQ(session->accessToken(), access);
}

TEST_F(DropboxClientTest, ListingInPagesWithTheRootSentEmpty)
{
    signIn();
    // Four files and a folder with a page size of 2 need one list_folder call and two continue
    // calls (2 + 2 + 1 entries).
    for (const char* name : {"/a.txt", "/b.txt", "/c.txt", "/d.txt"}) server.putFile(name, "x");
    server.makeFolder("/Folder");
    server.setPageSize(2);
    // With 2 GiB allocated and 1 GiB used, the free space computed below is 1 GiB.
    server.setSpace(2147483648ull, 1073741824ull);
    const auto& space = recorder->wait(client->loadSpaceUsage());
    ASSERT_TRUE(space.result);
    EXPECT_EQ(space.result->allocated.value_or(0) - space.result->used, 1073741824ull);

    const auto& listing = recorder->wait(client->loadMetadata("/"));
    ASSERT_TRUE(listing.result);
    std::vector<std::string> paths;
    for (const auto& entry : listing.result->entries) paths.push_back(entry.path + (entry.isFolder ? "/" : ""));
    EXPECT_EQ(paths, (std::vector<std::string>{"/Folder/", "/a.txt", "/b.txt", "/c.txt", "/d.txt"}));
    EXPECT_EQ(server.callCount("/2/files/list_folder"), 1u);
    EXPECT_EQ(server.callCount("/2/files/list_folder/continue"), 2u);
    for (const auto& request : server.requests())
        if (request.path == "/2/files/list_folder") {
            // The root "/" goes to the service as an empty path.
            EXPECT_EQ(request.body, R"({"path":""})");
        }
}

// Each failure lands on its own request id; rfind(prefix, 0) == 0 checks that the summary starts
// with the error tag.
TEST_F(DropboxClientTest, ServiceErrorsReachTheirRequest)
{
    signIn();
    server.putFile("/a.txt", "a");
    server.putFile("/b.txt", "b");
    const auto missing = client->loadFile("/none.txt", context.scratch() + "/none");
    const auto conflict = client->copyPath("/a.txt", "/b.txt");
    const auto inside = client->copyPath("/Folder", "/Folder/sub");
    // Only the next delete call gets the injected 500, so the file must survive.
    server.failNext("/2/files/delete_v2", 1, CloudFault::answer(500, "{}"));
    const auto broken = client->deletePath("/a.txt");
    EXPECT_EQ(recorder->wait(missing).error->summary.rfind("path/not_found", 0), 0u)
        << recorder->answers[missing].error->status << " " << recorder->answers[missing].error->summary;
    EXPECT_EQ(recorder->wait(conflict).error->summary.rfind("to/conflict", 0), 0u);
    EXPECT_EQ(recorder->wait(inside).error->status, 409);
    EXPECT_EQ(recorder->wait(broken).error->status, 500);
    // A failed download leaves no local file behind.
    EXPECT_FALSE(std::ifstream(context.scratch() + "/none").good());
    EXPECT_TRUE(server.exists("/a.txt"));
}

// A 2xx answer whose members have other types than the service's (a name that is a number, a size
// that is text) fails its request, as an error answer would, and is logged; nothing throws.
TEST_F(DropboxClientTest, AnswersOfTheWrongShapeFailTheirRequest)
{
    signIn();
    server.putFile("/a.txt", "a");
    std::vector<std::string> logged;
    Log::setSink([&](const std::string& line) { logged.push_back(line); });
    const std::string entry = R"(".tag": "file", "name": "a.txt", "path_display": "/a.txt", "size": 1)";
    struct Case {
        const char* what;
        const char* endpoint;
        std::string body;
        std::function<uint64_t()> call;
    };
    auto space = [&] { return client->loadSpaceUsage(); };
    auto list = [&] { return client->loadMetadata("/"); };
    auto create = [&] { return client->createFolder("/New"); };
    const Case cases[] = {
        {"used as text", "/2/users/get_space_usage", R"({"used": "x", "allocation": {".tag": "individual"}})", space},
        {"allocated as text", "/2/users/get_space_usage",
         R"({"used": 1, "allocation": {".tag": "individual", "allocated": "lots"}})", space},
        {"an allocation that is a number", "/2/users/get_space_usage", R"({"used": 1, "allocation": 5})", space},
        {"a name that is a number", "/2/files/list_folder",
         R"({"entries": [{".tag": "file", "name": 5, "path_display": "/a.txt"}], "has_more": false})", list},
        {"a size that is text", "/2/files/list_folder",
         R"({"entries": [{".tag": "file", "name": "a.txt", "path_display": "/a.txt", "size": "big"}]})", list},
        {"a negative size", "/2/files/list_folder",
         R"({"entries": [{".tag": "file", "name": "a.txt", "path_display": "/a.txt", "size": -1}]})", list},
        {"a path that is a list", "/2/files/list_folder",
         R"({"entries": [{".tag": "folder", "name": "a", "path_display": ["/a"]}]})", list},
        {"a tag that is a number", "/2/files/list_folder", R"({"entries": [{".tag": 1, "name": "a"}]})", list},
        {"an entry that is text", "/2/files/list_folder", R"({"entries": ["a.txt"], "has_more": false})", list},
        {"has_more as text", "/2/files/list_folder", "{\"entries\": [{" + entry + "}], \"has_more\": \"yes\"}", list},
        {"a cursor that is a number", "/2/files/list_folder",
         "{\"entries\": [{" + entry + "}], \"has_more\": true, \"cursor\": 7}", list},
        {"metadata that is a number", "/2/files/create_folder_v2", R"({"metadata": 5})", create},
        {"a stored path that is a number", "/2/files/create_folder_v2", R"({"metadata": {"path_display": 1}})", create},
    };
    // Each case makes the next call to its endpoint answer 200 with the malformed body; the
    // request must fail with status 0 and a "wrong shape" log line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        logged.clear();
        server.failNext(c.endpoint, 1, CloudFault::answer(200, c.body));
        const auto& answer = recorder->wait(c.call());
        EXPECT_FALSE(answer.result);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->status, 0);
        EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& line) {
            return line.find("wrong shape") != std::string::npos;
        })) << "logged";
    }
    Log::setSink({});
    // The same calls with the service's own answers still succeed.
    EXPECT_TRUE(recorder->wait(space()).result);
    EXPECT_TRUE(recorder->wait(list()).result);
}

TEST_F(DropboxClientTest, NonAsciiNamesUpAndDown)
{
    signIn();
    const std::string name = "/\xC3\xBC \xE2\x82\xAC.txt"; // "ü €.txt"
    const std::string local = context.scratch() + "/up";
    std::ofstream(local) << "euro";
    const auto& up = recorder->wait(client->uploadFile(local, name, false));
    ASSERT_TRUE(up.result) << (up.error ? up.error->summary : "");
    EXPECT_EQ(up.result->path, name);
    EXPECT_EQ(server.fileAt(name), "euro");
    const auto& down = recorder->wait(client->loadFile(name, context.scratch() + "/down"));
    ASSERT_TRUE(down.result);
    EXPECT_EQ(read(context.scratch() + "/down"), "euro");
    for (const auto& request : server.requests())
        if (auto arg = request.header("Dropbox-API-Arg")) {
            // None of the name's raw UTF-8 bytes, nor DEL, may appear in a Dropbox-API-Arg header.
            EXPECT_EQ(arg->find_first_of("\x7F\x80\xC3\xE2"), std::string::npos) << *arg;
        }
    EXPECT_EQ(DropboxRestClient::headerSafeJSON("{\"p\":\"\xC3\xBC\x7F\xF0\x9F\x98\x80\"}"),
              "{\"p\":\"\\u00fc\\u007f\\ud83d\\ude00\"}");
}

TEST_F(DropboxClientTest, PathsCompareWithoutCaseAndKeepTheirs)
{
    signIn();
    server.putFile("/a.txt", "a");
    server.putFile("/b.txt", "b");
    const std::string local = context.scratch() + "/up";
    std::ofstream(local) << "up";
    // What an answer shows: the stored path, the listed paths, the downloaded bytes, or the error.
    auto shown = [&](uint64_t id) -> std::string {
        const auto& answer = recorder->wait(id);
        // The summary is cut at "/..", so the comparison ignores whatever follows; a summary
        // without it is kept whole.
        if (answer.error) return "error " + answer.error->summary.substr(0, answer.error->summary.find("/.."));
        if (answer.request.kind == DropboxRequest::Kind::Download) return read(answer.request.localPath);
        if (answer.request.kind != DropboxRequest::Kind::ListFolder) return answer.result->path;
        std::string paths;
        for (const auto& entry : answer.result->entries) paths += (paths.empty() ? "" : " ") + entry.path;
        return paths;
    };
    // Steps run in order and each depends on the state left by the ones before it.
    const struct {
        std::string what;
        std::function<uint64_t()> call;
        std::string shows;
    } steps[] = {
        {"create", [&] { return client->createFolder("/photos"); }, "/photos"},
        {"upload into it in another case", [&] { return client->uploadFile(local, "/PHOTOS/x.jpg", false); },
         "/photos/x.jpg"},
        {"list in another case", [&] { return client->loadMetadata("/Photos"); }, "/photos/x.jpg"},
        {"create again in another case", [&] { return client->createFolder("/Photos"); }, "error path/conflict/folder"},
        {"upload beside a file of another case", [&] { return client->uploadFile(local, "/A.txt", false); },
         "/A (1).txt"},
        {"copy onto a file of another case", [&] { return client->copyPath("/b.txt", "/A.TXT"); },
         "error to/conflict/file"},
        {"rename to another case", [&] { return client->movePath("/a.txt", "/A.txt"); }, "/A.txt"},
        {"download in another case", [&] { return client->loadFile("/a.TXT", context.scratch() + "/down"); }, "a"},
        {"delete in another case", [&] { return client->deletePath("/Photos/X.JPG"); }, "/photos/x.jpg"},
    };
    for (const auto& step : steps) {
        const uint64_t id = step.call();
        EXPECT_EQ(shown(id), step.shows) << step.what;
    }
    // The renamed file keeps its bytes, the added upload has its own, the deleted file is gone,
    // and the folder keeps its first case.
    EXPECT_EQ(server.fileAt("/A.txt"), "a");
    EXPECT_EQ(server.fileAt("/A (1).txt"), "up");
    EXPECT_FALSE(server.exists("/photos/x.jpg"));
    EXPECT_EQ(server.storedPath("/PHOTOS"), "/photos");
}

TEST_F(DropboxClientTest, UploadsAddBesideAndOverwriteInPlace)
{
    signIn();
    // With overwrite false the upload is stored beside the old file; with true the same name gets
    // the new bytes.
    server.putFile("/a.txt", "old");
    const std::string local = context.scratch() + "/up";
    std::ofstream(local) << "new";
    const auto& added = recorder->wait(client->uploadFile(local, "/a.txt", false));
    ASSERT_TRUE(added.result);
    EXPECT_EQ(added.result->path, "/a (1).txt"); // the service keeps both
    EXPECT_EQ(server.fileAt("/a.txt"), "old");
    ASSERT_TRUE(recorder->wait(client->uploadFile(local, "/a.txt", true)).result);
    EXPECT_EQ(server.fileAt("/a.txt"), "new");
}

TEST_F(DropboxClientTest, ChunkedUploadPastTheThreshold)
{
    signIn();
    // A 3000-byte file over a 1000-byte threshold with 1024-byte chunks goes as start, two appends
    // and finish, never as a single upload.
    DropboxRestClient::chunkedUploadThreshold = 1000;
    DropboxRestClient::chunkSize = 1024;
    std::string bytes;
    // A repeating a-to-z pattern, so a misplaced or repeated chunk changes the stored bytes.
    for (int i = 0; i < 3000; ++i) bytes += char('a' + i % 26);
    const std::string local = context.scratch() + "/big";
    std::ofstream(local, std::ios::binary) << bytes;
    const auto& up = recorder->wait(client->uploadFile(local, "/big.bin", false));
    ASSERT_TRUE(up.result) << (up.error ? up.error->summary : "");
    EXPECT_EQ(server.fileAt("/big.bin"), bytes);
    EXPECT_EQ(server.callCount("/2/files/upload_session/start"), 1u);
    EXPECT_EQ(server.callCount("/2/files/upload_session/append_v2"), 2u);
    EXPECT_EQ(server.callCount("/2/files/upload_session/finish"), 1u);
    EXPECT_EQ(server.callCount("/2/files/upload"), 0u);
    // Each call sent its own part of the file, copied nowhere.
    std::vector<size_t> sizes;
    for (const auto& request : server.requests())
        if (request.path.starts_with("/2/files/upload_session/")) sizes.push_back(request.bodySize);
    // start carries no bytes, each append carries one chunk, and finish carries the rest: 3000 - 2
    // x 1024 = 952.
    EXPECT_EQ(sizes, (std::vector<size_t>{0, 1024, 1024, 952}));
    // Only "big" is in scratch and tmp holds nothing, so the parts were read from the file itself
    // without a staging copy.
    EXPECT_EQ(FileManager::contentsOfDirectory(context.scratch())->size(), 1u);
    auto staged = FileManager::contentsOfDirectory(Container::current()->tmp());
    EXPECT_TRUE(!staged || staged->empty());
}

TEST_F(DropboxClientTest, EachCallCarriesTheContentTypeOfItsKind)
{
    signIn();
    server.putFile("/a.txt", "A");
    const std::string local = context.scratch() + "/up";
    std::ofstream(local, std::ios::binary) << std::string(3000, 'u');
    ASSERT_TRUE(recorder->wait(client->loadSpaceUsage()).result);
    ASSERT_TRUE(recorder->wait(client->loadMetadata("/")).result);
    ASSERT_TRUE(recorder->wait(client->loadFile("/a.txt", context.scratch() + "/down")).result);
    ASSERT_TRUE(recorder->wait(client->uploadFile(local, "/single.bin", false)).result);
    // The threshold is lowered only after the single upload, so the same 3000-byte file goes whole
    // first and in chunks second.
    DropboxRestClient::chunkedUploadThreshold = 1000;
    DropboxRestClient::chunkSize = 1024;
    ASSERT_TRUE(recorder->wait(client->uploadFile(local, "/chunked.bin", false)).result);
    ASSERT_TRUE(recorder->wait(client->createFolder("/F")).result);
    const std::string json = "application/json", bytes = "application/octet-stream";
    const std::map<std::string, std::optional<std::string>> expected = {
        {"/oauth2/token", "application/x-www-form-urlencoded"},
        {"/2/users/get_space_usage", json},
        {"/2/files/list_folder", json},
        {"/2/files/download", std::nullopt}, // a content download: no body, no form type
        {"/2/files/upload", bytes},
        {"/2/files/upload_session/start", bytes},
        {"/2/files/upload_session/append_v2", bytes},
        {"/2/files/upload_session/finish", bytes},
        {"/2/files/create_folder_v2", json},
    };
    std::set<std::string> seen;
    for (const auto& request : server.requests()) {
        // Skipped because the request to the authorize page carries no body.
        if (request.method == "GET") continue; // the authorize page, as a browser opens it
        auto it = expected.find(request.path);
        ASSERT_NE(it, expected.end()) << request.path;
        EXPECT_EQ(request.header("Content-Type"), it->second) << request.path;
        if (request.path == "/2/files/download") {
            EXPECT_EQ(request.bodySize, 0u);
        }
        seen.insert(request.path);
    }
    // Every listed endpoint was seen, including the token call made by signIn.
    EXPECT_EQ(seen.size(), expected.size());
}

TEST_F(DropboxClientTest, NoUploadCallCarriesMoreThanTheServiceTakes)
{
    signIn();
    // The defaults must fit the fake's per-call limit, so no real upload is built larger than the
    // service accepts.
    EXPECT_LE(DropboxRestClient::chunkedUploadThreshold, FakeDropbox::uploadCallLimit);
    EXPECT_LE(DropboxRestClient::chunkSize, FakeDropbox::uploadCallLimit);
    // The same rule on a small scale: a limit of 2000 bytes, chunks of 1024 past 1000.
    server.setUploadCallLimit(2000);
    const std::string local = context.scratch() + "/up";
    std::ofstream(local, std::ios::binary) << std::string(3000, 'u');
    DropboxRestClient::chunkedUploadThreshold = 1000;
    DropboxRestClient::chunkSize = 1024;
    ASSERT_TRUE(recorder->wait(client->uploadFile(local, "/chunked.bin", false)).result);
    // Sent whole, the file is refused as the service refuses it.
    DropboxRestClient::chunkedUploadThreshold = 5000;
    const auto& whole = recorder->wait(client->uploadFile(local, "/whole.bin", false));
    ASSERT_TRUE(whole.error);
    EXPECT_EQ(whole.error->status, 409);
    EXPECT_EQ(whole.error->summary.rfind("payload_too_large/", 0), 0u) << whole.error->summary;
    EXPECT_FALSE(server.exists("/whole.bin"));
}

TEST_F(DropboxClientTest, AnExpiredTokenIsRefreshedOnce)
{
    signIn();
    server.expireAccessToken();
    // Both requests start before either answer returns, so they meet the expired token together
    // and must share one refresh.
    const auto first = client->loadSpaceUsage();
    const auto second = client->loadMetadata("/");
    EXPECT_TRUE(recorder->wait(first).result);
    EXPECT_TRUE(recorder->wait(second).result);
    EXPECT_EQ(server.callCount("/oauth2/token"), 2u); // the sign-in, then one shared refresh
    EXPECT_EQ(sessionDelegate->failures, 0);
}

// Either the refresh token is revoked, or the call is refused twice so the retry after a good
// refresh also fails; both must end in one sign-out without a retry loop.
TEST_F(DropboxClientTest, ARefusedSignInIsForgotten)
{
    const struct {
        const char* what;
        std::function<void(FakeDropbox&)> refuse;
        size_t refreshes;
    } rows[] = {
        {"refresh refused",
         [](FakeDropbox& server) {
             server.expireAccessToken();
             server.revokeRefreshTokens();
         },
         1},
        {"refreshed token refused again",
         [](FakeDropbox& server) {
             server.failNext("/2/users/get_space_usage", 2,
                             CloudFault::answer(401, FakeDropbox::errorBody("expired_access_token")));
         },
         1},
    };
    for (const auto& row : rows) {
        // Each row gets a new fake whose settings are installed for that row, so a revoked token
        // or a used fault from the row before does not carry over.
        FakeDropbox fresh;
        fresh.installSettings();
        sessionDelegate->failures = 0;
        ASSERT_TRUE(session->link());
        ASSERT_TRUE(session->handleOpenURL(*URL::parse(followAuthorize(opened.back()))));
        ASSERT_TRUE(NetworkTestContext::runUntil([&] { return session->isLinked(); }));
        row.refuse(fresh);
        // Clearing the log makes the counts below cover only this request and its refresh.
        fresh.clearLog();
        const auto& answer = recorder->wait(client->loadSpaceUsage());
        ASSERT_TRUE(answer.error) << row.what;
        EXPECT_TRUE(answer.error->unauthorized()) << row.what;
        EXPECT_FALSE(keychain->contains("Morvelt: Dropbox")) << row.what;
        EXPECT_FALSE(session->isLinked()) << row.what;
        EXPECT_EQ(sessionDelegate->failures, 1) << row.what;
        // A single refresh and at most two space-usage calls show the client gave up instead of
        // looping.
        EXPECT_EQ(fresh.callCount("/oauth2/token"), row.refreshes) << row.what << ": no loop";
        EXPECT_LE(fresh.callCount("/2/users/get_space_usage"), 2u) << row.what << ": no loop";
    }
}

// A refresh that is cut or answered with 500 is a transport failure, not a refusal, so the stored
// sign-in and the linked state are kept.
TEST_F(DropboxClientTest, ARefreshFailingOnTheWayKeepsTheSignIn)
{
    const struct {
        const char* what;
        CloudFault tokenFault;
    } rows[] = {
        {"cut on the way", CloudFault::cut(5)},
        {"server fault", CloudFault::answer(500, "{}")},
    };
    signIn();
    for (const auto& row : rows) {
        server.expireAccessToken();
        server.failNext("/oauth2/token", 1, row.tokenFault);
        const auto& answer = recorder->wait(client->loadSpaceUsage());
        ASSERT_TRUE(answer.error) << row.what;
        // A transport failure (status 0), not a refusal: the browser shows no connection, no sign-in.
        EXPECT_EQ(answer.error->status, 0) << row.what;
        EXPECT_TRUE(keychain->contains("Morvelt: Dropbox")) << row.what;
        EXPECT_TRUE(session->isLinked()) << row.what;
        EXPECT_EQ(sessionDelegate->failures, 0) << row.what;
    }
    // The kept sign-in renews on the next call.
    EXPECT_TRUE(recorder->wait(client->loadSpaceUsage()).result);
}

TEST_F(DropboxClientTest, NoTokenReachesTheLog)
{
    std::string logged;
    // The sink gathers every line from signing in, a refresh and a refused refresh.
    Log::setSink([&](const std::string& line) { logged += line + "\n"; });
    signIn();
    server.expireAccessToken();
    recorder->wait(client->loadSpaceUsage());
    server.expireAccessToken();
    server.revokeRefreshTokens();
    recorder->wait(client->loadSpaceUsage());
    Log::setSink(nullptr);
    // The sink must have caught the client's lines, or the absence check below would prove
    // nothing.
    EXPECT_NE(logged.find("refused"), std::string::npos) << logged; // the sink saw the client's lines
    for (const char* secret : {"access1", "access2", "refresh1"})
        EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in " << logged;
}

TEST_F(DropboxClientTest, DroppingTheClientCancelsItsRequests)
{
    signIn();
    server.putFile("/a.txt", "a");
    // The download is started and then dropped with its client, so its answer must never reach the
    // shared recorder.
    client->loadFile("/a.txt", context.scratch() + "/a");
    client.reset();
    auto other = DropboxRestClient::create(session);
    other->setDelegate(recorder);
    const auto id = other->loadSpaceUsage();
    recorder->wait(id);
    // Only the other client's space answer was recorded.
    EXPECT_EQ(recorder->answers.size(), 1u);
}

} // namespace
} // namespace morvelt
