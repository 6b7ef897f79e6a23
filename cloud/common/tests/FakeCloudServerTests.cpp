// The test server the cloud clients' tests stand on: bodies cross it in files, both ways.
#include "platform/foundation/FileManager.h"
#include "platform/net/URLExchange.h"
#include "tests/support/cloud/FakeCloudServer.h"
#include "tests/support/cloud/FakeDropbox.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

namespace morvelt {
namespace {

using testing::CloudFault;
using testing::CloudRequest;
using testing::FakeCloudServer;
using testing::FakeDropbox;
using testing::NetworkTestContext;

// Each byte is 'a' + (i * 7) % 26. Since 7 and 26 share no factor, the letters repeat only every
// 26 bytes, so a shifted or dropped stretch shows up as a mismatch.
std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char('a' + i * 7 % 26);
    return bytes;
}

// Sends without any CloudCall retry or authorization layer. It gives nullopt only if runUntil
// gives up before an answer arrives.
std::optional<URLAnswer> exchange(URLRequest request)
{
    std::optional<URLAnswer> answer;
    URLExchange::send(std::move(request), [&answer](const URLAnswer& a) { answer = a; });
    if (!NetworkTestContext::runUntil([&] { return answer.has_value(); })) return std::nullopt;
    return answer;
}

class FakeCloudServerTest : public ::testing::Test {
protected:
    NetworkTestContext context;
    FakeCloudServer server;
};

TEST_F(FakeCloudServerTest, RequestBodiesArriveInFiles)
{
    struct Seen {
        std::string bodyFileBytes, grant;
        uint64_t size = 0;
        std::vector<std::pair<std::string, std::string>> parts; // name, bytes
    } seen;
    // Copies out what the handler saw, since the log keeps only a capped body. Each multipart part
    // arrives as its own file and is read back here.
    server.on("POST", "/in", [&seen](const CloudRequest& request, httplib::Response& response) {
        seen.bodyFileBytes = request.text();
        seen.size = request.bodySize;
        seen.grant = request.get_param_value("grant_type");
        seen.parts.clear();
        for (const auto& part : request.parts) seen.parts.emplace_back(part.name, *FileManager::readFile(part.file));
        response.set_content("{}", "application/json");
    });
    server.start();

    const std::string upload = pattern(3 << 20); // larger than any piece cpp-httplib reads at once
    const std::string multipart = "--b\r\nContent-Disposition: form-data; name=\"attributes\"\r\n\r\n{}\r\n"
                                  "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"x\"\r\n\r\n" +
        upload + "\r\n--b--\r\n";
    const struct {
        const char* what;
        std::string type;
        const std::string& body;
        bool fromFile;
    } rows[] = {{"file", "application/octet-stream", upload, true},
                {"form", "application/x-www-form-urlencoded", "grant_type=refresh_token&x=1", false},
                {"multipart", "multipart/form-data; boundary=b", multipart, false}};
    for (const auto& row : rows) {
        server.clearLog();
        URLRequest request(server.baseURL() + "/in");
        request.setMethod("POST");
        request.setValue(row.type, "Content-Type");
        if (row.fromFile) {
            const std::string file = context.scratch() + "/body";
            std::ofstream(file, std::ios::binary) << row.body;
            request.setBodyFile(file);
        } else {
            request.setBody(row.body);
        }
        auto answer = exchange(std::move(request));
        ASSERT_TRUE(answer && answer->ok()) << row.what;
        const auto log = server.requests();
        ASSERT_EQ(log.size(), 1u);
        // For multipart, bodySize counts only the parts' contents: the 2 bytes of "{}" plus the
        // upload.
        if (row.what == std::string("multipart")) {
            ASSERT_EQ(seen.parts.size(), 2u);
            EXPECT_EQ(seen.parts[0], std::make_pair(std::string("attributes"), std::string("{}")));
            EXPECT_TRUE(seen.parts[1].first == "file" && seen.parts[1].second == upload);
            EXPECT_EQ(seen.size, upload.size() + 2);
        } else {
            EXPECT_TRUE(seen.bodyFileBytes == row.body) << row.what;
            EXPECT_EQ(seen.size, row.body.size());
            // The log keeps at most bodyLogLimit bytes of each body, but bodySize is the full
            // length.
            EXPECT_EQ(log[0].body, row.body.substr(0, FakeCloudServer::bodyLogLimit));
            EXPECT_EQ(log[0].bodySize, row.body.size());
        }
        // A parameter is parsed only from the form-encoded body; the other rows must show none.
        EXPECT_EQ(seen.grant, row.what == std::string("form") ? "refresh_token" : "") << row.what;
    }
    // Nothing of the bodies stays behind.
    EXPECT_EQ(FileManager::contentsOfDirectory(server.storeFolder() + "/../incoming")->size(), 0u);
}

TEST_F(FakeCloudServerTest, FilesAreSentInPiecesAndCutWhereAsked)
{
    const std::string bytes = pattern(1 << 20);
    const std::string file = server.storeFolder() + "/big";
    std::ofstream(file, std::ios::binary) << bytes;
    // sendFile streams the 1 MiB file in pieces instead of holding it as content.
    server.on("GET", "/file", [file](const CloudRequest&, httplib::Response& response) {
        ASSERT_TRUE(FakeCloudServer::sendFile(response, file));
    });
    server.on("GET", "/small", [](const CloudRequest&, httplib::Response& response) {
        response.set_content("0123456789", "text/plain");
    });
    server.start();
    const struct {
        const char* path;
        std::optional<size_t> cut;
        std::string expected; // what arrives when nothing is cut
    } rows[] = {{"/file", std::nullopt, bytes},         {"/file", 0, {}}, {"/file", 1000, {}}, {"/file", 700000, {}},
                {"/small", std::nullopt, "0123456789"}, {"/small", 4, {}}};
    for (const auto& row : rows) {
        // cut(n) ends the answer after at most n bytes of body. A cut at 0 or 4 tests the edges,
        // and 700000 falls partway through the file.
        if (row.cut) server.failNext(row.path, 1, CloudFault::cut(*row.cut));
        auto answer = exchange(URLRequest(server.baseURL() + row.path));
        ASSERT_TRUE(answer) << row.path;
        if (row.cut) {
            EXPECT_NE(answer->error.code, 0) << row.path << " cut at " << *row.cut;
            EXPECT_LE(answer->body.size(), *row.cut);
        } else {
            EXPECT_EQ(answer->error.code, 0) << row.path;
            EXPECT_TRUE(answer->ok() && answer->body == row.expected) << row.path;
        }
    }
}

// Prefix faults after a number of calls, the target as sent, and bodies written into one file at offsets.
TEST_F(FakeCloudServerTest, PrefixFaultsTargetsAndBodiesWrittenAtOffsets)
{
    const std::string session = server.newScratchFile();
    // Each PUT writes its body into the one session file at the byte offset given by "at".
    server.on("PUT", "/s/([^/]+)", [&session](const CloudRequest& request, httplib::Response& response) {
        response.status = request.writeBodyInto(session, std::stoull(request.get_param_value("at"))) ? 200 : 500;
    });
    server.on("GET", "/s/([^/]+)", [](const CloudRequest&, httplib::Response& response) { response.status = 200; });
    server.start();
    // Faults one PUT under "/s/" with 503, after letting one matching call through.
    server.failNextStartingWith("PUT", "/s/", 1, CloudFault::answer(503, "{}"), 1);

    auto call = [&](const std::string& method, const std::string& target, const std::string& body) {
        URLRequest request(server.baseURL() + target);
        request.setMethod(method);
        if (!body.empty()) request.setBody(body);
        auto answer = exchange(request);
        return answer ? answer->status() : -1;
    };
    struct Case {
        const char *method, *target, *body;
        int status;
    };
    const Case cases[] = {
        {"PUT", "/s/a?at=3", "def", 200}, // let through: the fault skips one call
        {"GET", "/s/b?z=1&a=2", "", 200}, // another method
        {"PUT", "/s/c?at=0", "abc", 503},
        {"PUT", "/s/c?at=0", "abc", 200}, // the fault is used up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(call(c.method, c.target, c.body), c.status);
    }
    // "abc" at 0 and "def" at 3 make up the whole file.
    EXPECT_EQ(FileManager::readFile(session).value(), "abcdef");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4u);
    // target keeps the query in the order sent, while path drops it.
    EXPECT_EQ(seen[1].target, "/s/b?z=1&a=2") << "the query in the order sent";
    EXPECT_EQ(seen[1].path, "/s/b");
}

TEST_F(FakeCloudServerTest, ScriptedFaultsCanBeCleared)
{
    server.on("GET", "/x", [](const CloudRequest&, httplib::Response& response) { response.status = 200; });
    server.start();
    server.failNext("/x", 2, CloudFault::answer(503, "{}"));
    server.failNextStartingWith("GET", "/", 1, CloudFault::answer(500, "{}"));
    // Clears both the per-path and the prefix faults, so the request gets the handler's 200.
    server.clearFaults();
    auto answer = exchange(URLRequest(server.baseURL() + "/x"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status(), 200);
}

// errorBody turns each segment of the summary into a ".tag" object that holds the next segment
// under its own name, and appends "/.." to the summary. So "to/conflict/file" nests three levels
// deep.
TEST(FakeDropboxErrors, NestTheTagsOfTheirSummary)
{
    const std::pair<const char*, const char*> cases[] = {
        {"path/not_found",
         R"({"error":{".tag":"path","path":{".tag":"not_found"}},"error_summary":"path/not_found/.."})"},
        {"to/conflict/file",
         R"({"error":{".tag":"to","to":{".tag":"conflict","conflict":{".tag":"file"}}},)"
         R"("error_summary":"to/conflict/file/.."})"},
        {"expired_access_token",
         R"({"error":{".tag":"expired_access_token"},"error_summary":"expired_access_token/.."})"},
    };
    for (const auto& [summary, body] : cases)
        EXPECT_EQ(nlohmann::json::parse(FakeDropbox::errorBody(summary)), nlohmann::json::parse(body)) << summary;
}

// Each endpoint kind accepts only its own content type. JSON calls take application/json, uploads
// take application/octet-stream, downloads take no type and an empty body, and the token endpoint
// takes a form. A 401 means the type was accepted and the missing token was refused afterwards.
TEST(FakeDropboxCalls, RefuseAContentTypeTheirKindDoesNotTake)
{
    NetworkTestContext context;
    FakeDropbox server;
    struct Case {
        const char* path;
        std::optional<std::string> contentType;
        std::string body;
        int status; // 400: refused for its type or body; 401: taken, then refused for the missing token
    };
    const std::string form = "application/x-www-form-urlencoded";
    const Case cases[] = {
        {"/2/files/list_folder", "application/json", "{}", 401},
        {"/2/files/list_folder", std::nullopt, "{}", 400},
        {"/2/files/list_folder", form, "{}", 400},
        {"/2/files/upload", "application/octet-stream", "x", 401},
        {"/2/files/upload", form, "x", 400},
        {"/2/files/upload", std::nullopt, "x", 400},
        {"/2/files/download", std::nullopt, "", 401},
        {"/2/files/download", form, "", 400},
        {"/2/files/download", "application/json", "", 400},
        {"/2/files/download", std::nullopt, "{}", 400},
        {"/oauth2/token", form, "grant_type=refresh_token", 400},
        {"/oauth2/token", "application/json", "{}", 400},
    };
    for (const auto& c : cases) {
        URLRequest request(server.baseURL() + c.path);
        request.setMethod("POST");
        if (c.contentType) request.setValue(*c.contentType, "Content-Type");
        request.setBody(c.body);
        auto answer = exchange(request);
        ASSERT_TRUE(answer);
        const std::string what = std::string(c.path) + " " + c.contentType.value_or("(none)") + " " + c.body;
        EXPECT_EQ(answer->status(), c.status) << what;
        // Except at the token endpoint, a type refusal carries the service's API error text in its
        // body.
        if (c.status == 400 && std::string(c.path) != "/oauth2/token") {
            EXPECT_NE(answer->body.find("Error in call to API function"), std::string::npos) << what;
        }
    }
}

} // namespace
} // namespace morvelt
