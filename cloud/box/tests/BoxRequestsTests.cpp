/*
 * Checks BoxRequests, which builds the URLRequest for each Box call from the endpoints and an
 * access token without sending anything: method, URL with its escaped parts, body and headers.
 * Calls to the API host carry a bearer token and never follow redirects. Token calls go to the
 * token endpoint as an escaped form with no bearer token. Uploads go to the upload host, either as
 * a multipart body written to a file or as a session whose parts are ranges of the source file,
 * each with a SHA-1 digest.
 */
#include "cloud/box/BoxRequests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

using namespace morvelt;

namespace {

// In order: the API base, the upload base, the authorize URL and the token URL, as the tests below
// use them.
const BoxEndpoints endpoints{"https://api.test/2.0", "https://upload.test/api/2.0", "https://account.test/authorize",
                             "https://api.test/oauth2/token"};

TEST(BoxRequests, EachCallsMethodPathAndBody)
{
    BoxRequests box(endpoints, "TOKEN");
    struct Case {
        const char* name;
        URLRequest request;
        std::string method, url, body;
    };
    // A listing asks for id, type and name with marker paging and 1000 items per page. A marker is
    // escaped (m/2 gives m%2F2), and so is an id, so ../users/me stays one path segment. A folder
    // is removed with recursive=true and a file without it. A quote in a name is JSON-escaped.
    const Case cases[] = {
        {"list", box.listItems("0"), "GET",
         "https://api.test/2.0/folders/0/items?fields=id,type,name&usemarker=true&limit=1000", ""},
        {"list next page", box.listItems("5", "m/2"), "GET",
         "https://api.test/2.0/folders/5/items?fields=id,type,name&usemarker=true&limit=1000&marker=m%2F2", ""},
        {"download", box.download("9"), "GET", "https://api.test/2.0/files/9/content", ""},
        {"delete file", box.remove("9", BoxItemType::File), "DELETE", "https://api.test/2.0/files/9", ""},
        {"delete folder", box.remove("3", BoxItemType::Folder), "DELETE",
         "https://api.test/2.0/folders/3?recursive=true", ""},
        {"new folder", box.createFolder("New \"x\"", "3"), "POST", "https://api.test/2.0/folders",
         R"({"name":"New \"x\"","parent":{"id":"3"}})"},
        {"rename", box.rename("9", BoxItemType::File, "b.txt"), "PUT", "https://api.test/2.0/files/9",
         R"({"name":"b.txt"})"},
        {"move folder", box.move("3", BoxItemType::Folder, "0"), "PUT", "https://api.test/2.0/folders/3",
         R"({"parent":{"id":"0"}})"},
        {"copy named", box.copy("9", BoxItemType::File, "0", std::string("Copy of a")), "POST",
         "https://api.test/2.0/files/9/copy", R"({"name":"Copy of a","parent":{"id":"0"}})"},
        {"copy", box.copy("3", BoxItemType::Folder, "0", std::nullopt), "POST", "https://api.test/2.0/folders/3/copy",
         R"({"parent":{"id":"0"}})"},
        {"id that is a path", box.remove("../users/me", BoxItemType::File), "DELETE",
         "https://api.test/2.0/files/..%2Fusers%2Fme", ""},
        {"me", box.currentUser(), "GET", "https://api.test/2.0/users/me?fields=id,login,name", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.method(), c.method);
        EXPECT_EQ(c.request.url(), c.url);
        EXPECT_EQ(c.request.body(), c.body);
        EXPECT_EQ(c.request.value("Authorization"), "Bearer TOKEN");
        EXPECT_FALSE(c.request.followsRedirects()) << "the download's redirect is taken without the token";
    }
}

TEST(BoxRequests, TokenRequestsCarryNoBearerAndEscapeTheirForm)
{
    BoxRequests box(endpoints, "TOKEN");
    // Form values are escaped: & gives %26, a blank %20, and the redirect URI's colons and slashes
    // %3A and %2F.
    auto exchange = box.exchangeCode("c&d", "key", "se cret", "http://127.0.0.1:5000/box");
    EXPECT_EQ(exchange.url(), endpoints.token);
    EXPECT_EQ(exchange.method(), "POST");
    EXPECT_FALSE(exchange.value("Authorization"));
    EXPECT_EQ(exchange.body(),
              "grant_type=authorization_code&code=c%26d&client_id=key&client_secret=se%20cret&"
              "redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Fbox");
    auto refresh = box.refresh("R1", "key", "s");
    // The refresh form carries the refresh token and the client credentials, with no code or
    // redirect URI.
    EXPECT_EQ(refresh.body(), "grant_type=refresh_token&refresh_token=R1&client_id=key&client_secret=s");
    EXPECT_EQ(box.authorizationURL("key", "http://127.0.0.1:1/box", "st"),
              "https://account.test/authorize?response_type=code&client_id=key&redirect_uri=http%3A%2F%2F127.0.0.1%"
              "3A1%2Fbox&state=st");
}

TEST(BoxRequests, UploadsGoToTheUploadHost)
{
    BoxRequests box(endpoints, "TOKEN");
    // A new file is posted to /files/content; with an id, the upload goes to /files/{id}/content
    // as a new version. In both cases the body is read from the given file.
    auto fresh = box.upload("/tmp/body", "BOUND", std::nullopt);
    EXPECT_EQ(fresh.url(), "https://upload.test/api/2.0/files/content");
    EXPECT_EQ(fresh.value("Content-Type"), "multipart/form-data; boundary=BOUND");
    EXPECT_EQ(fresh.bodyFile(), "/tmp/body");
    EXPECT_EQ(box.upload("/tmp/body", "B", std::string("9")).url(), "https://upload.test/api/2.0/files/9/content");

    auto session = box.createUploadSession("3", "big.bin", 24000000, std::nullopt);
    EXPECT_EQ(session.url(), "https://upload.test/api/2.0/files/upload_sessions");
    // The body is compared as parsed JSON, so the order of its members does not matter.
    EXPECT_EQ(nlohmann::json::parse(session.body()),
              nlohmann::json::parse(R"({"folder_id":"3","file_size":24000000,"file_name":"big.bin"})"));
    EXPECT_EQ(box.createUploadSession("3", "big.bin", 1, std::string("9")).url(),
              "https://upload.test/api/2.0/files/9/upload_sessions");

    // SHA-1 of "hello"
    const std::string helloSHA1("\xaa\xf4\xc6\x1d\xdc\xc5\xe8\xa2\xda\xbe\xde\x0f\x3b\x48\x2c\xd9\xae\xa9\x43\x4d", 20);
    // Session S1, source /tmp/big, offset 10, length 5, file size 100. Content-Range gives the
    // inclusive last byte, 10 + 5 - 1 = 14, followed by the total.
    auto part = box.uploadPart("S1", "/tmp/big", 10, 5, 100, helloSHA1);
    EXPECT_EQ(part.method(), "PUT");
    EXPECT_EQ(part.url(), "https://upload.test/api/2.0/files/upload_sessions/S1");
    EXPECT_EQ(part.value("Content-Type"), "application/octet-stream");
    EXPECT_EQ(part.value("Content-Range"), "bytes 10-14/100");
    // The Digest header is sha= followed by the 20 raw digest bytes in base64.
    EXPECT_EQ(part.value("Digest"), "sha=qvTGHdzF6KLavt4PO0gs2a6pQ00=");
    // The part is a range of the file, streamed from it.
    EXPECT_EQ(part.bodyFile(), "/tmp/big");
    ASSERT_TRUE(part.bodyFileRange());
    EXPECT_EQ(part.bodyFileRange()->offset, 10u);
    EXPECT_EQ(part.bodyFileRange()->length, 5u);

    // The commit wraps the given array as parts and carries the whole file's digest in the same
    // header form.
    auto commit = box.commitUploadSession("S1", R"([{"part_id":"P"}])", std::string(20, '\0'));
    EXPECT_EQ(commit.url(), "https://upload.test/api/2.0/files/upload_sessions/S1/commit");
    EXPECT_EQ(commit.body(), R"({"parts":[{"part_id":"P"}]})");
    EXPECT_EQ(commit.value("Digest"), "sha=AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
}

TEST(BoxRequests, MultipartBodyStreamsTheFileBetweenItsParts)
{
    // The temporary folder is named with the process id and is removed at the end.
    auto dir = std::filesystem::temp_directory_path() / ("box-multipart-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // 200,000 bytes ending in y, so a body holding a truncated copy of the file would not match.
    std::string content(200000, 'x');
    content[199999] = 'y';
    std::ofstream(dir / "src") << content;
    ASSERT_TRUE(
        BoxRequests::writeMultipartBody(dir / "body", "BND", BoxRequests::uploadAttributes("a.txt", "3"), dir / "src"));
    std::ifstream in(dir / "body", std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), {});
    // The attributes part comes first, as JSON with the name and parent id. The file's bytes
    // follow, and the body ends with the closing boundary --BND--.
    EXPECT_TRUE(body.starts_with("--BND\r\nContent-Disposition: form-data; name=\"attributes\"\r\n\r\n"
                                 "{\"name\":\"a.txt\",\"parent\":{\"id\":\"3\"}}\r\n--BND\r\n"));
    EXPECT_NE(body.find("\r\n\r\n" + content + "\r\n--BND--\r\n"), std::string::npos);
    // A missing source file makes the write fail.
    EXPECT_FALSE(BoxRequests::writeMultipartBody(dir / "body2", "B", "{}", dir / "missing"));
    std::filesystem::remove_all(dir);
}

} // namespace
