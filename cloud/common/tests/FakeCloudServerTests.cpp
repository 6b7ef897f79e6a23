// The test server the cloud clients' tests stand on: bodies cross it in files, both ways.
#include "platform/foundation/FileManager.h"
#include "platform/net/URLExchange.h"
#include "tests/support/cloud/FakeCloudServer.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <fstream>

namespace morvelt {
namespace {

using testing::CloudFault;
using testing::CloudRequest;
using testing::FakeCloudServer;
using testing::NetworkTestContext;

std::string pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char('a' + i * 7 % 26);
    return bytes;
}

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
        if (row.what == std::string("multipart")) {
            ASSERT_EQ(seen.parts.size(), 2u);
            EXPECT_EQ(seen.parts[0], std::make_pair(std::string("attributes"), std::string("{}")));
            EXPECT_TRUE(seen.parts[1].first == "file" && seen.parts[1].second == upload);
            EXPECT_EQ(seen.size, upload.size() + 2);
        } else {
            EXPECT_TRUE(seen.bodyFileBytes == row.body) << row.what;
            EXPECT_EQ(seen.size, row.body.size());
            EXPECT_EQ(log[0].body, row.body.substr(0, FakeCloudServer::bodyLogLimit));
            EXPECT_EQ(log[0].bodySize, row.body.size());
        }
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

} // namespace
} // namespace morvelt
