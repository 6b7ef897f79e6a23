/*
 * Checks the requests GoogleDriveRequests builds from fixed endpoints and a fixed token. It covers
 * each call's method, URL with its query encoding, JSON body and bearer header, and upload chunks
 * as byte ranges of a file. It also covers which URLs may carry the token, the sign-in URL, the
 * code exchange, and the next upload offset read from a confirmed range.
 */
#include "cloud/gdrive/GoogleDriveRequests.h"

#include <gtest/gtest.h>

using namespace morvelt;

namespace {

// Holds the API host, sign-in page, token endpoint and scope base, then the content origins: one
// exact origin and one wildcard for subdomains.
const GoogleDriveEndpoints endpoints{"https://api.test",
                                     "https://accounts.test/o/oauth2/auth",
                                     "https://oauth.test/token",
                                     "https://scope.test",
                                     {"https://docs.test", "https://*.content.test"}};

// Query values are percent-encoded, and a quote in a folder id is escaped with a backslash, so
// "a'b" becomes %27a%5C%27b%27. A slash in a page token or a file id becomes %2F. A chunk's body
// is empty because the chunk is streamed from the file.
TEST(GoogleDriveRequests, EachCallsMethodPathAndBody)
{
    GoogleDriveRequests drive(endpoints, "TOKEN");
    struct Case {
        const char* name;
        URLRequest request;
        std::string method, url, body;
    };
    const Case cases[] = {
        {"about", drive.about(), "GET", "https://api.test/drive/v2/about?fields=quotaBytesTotal,quotaBytesUsed", ""},
        {"list root", drive.list(GoogleDriveRequests::parentsQuery("root")), "GET",
         "https://api.test/drive/v2/files?q=%27root%27%20in%20parents&maxResults=1000", ""},
        {"next page", drive.list(GoogleDriveRequests::parentsQuery("a'b"), "tok/2"), "GET",
         "https://api.test/drive/v2/files?q=%27a%5C%27b%27%20in%20parents&maxResults=1000&pageToken=tok%2F2", ""},
        {"new folder", drive.insertFolder("New", "root"), "POST", "https://api.test/drive/v2/files",
         R"({"mimeType":"application/vnd.google-apps.folder","parents":[{"id":"root"}],"title":"New"})"},
        {"cut", drive.patchParents("f1", "d2"), "PATCH", "https://api.test/drive/v2/files/f1",
         R"({"parents":[{"id":"d2"}]})"},
        {"rename", drive.rename("f1", "b.txt"), "PATCH", "https://api.test/drive/v2/files/f1", R"({"title":"b.txt"})"},
        {"copy", drive.copy("f1", "Copy of a", "d2"), "POST", "https://api.test/drive/v2/files/f1/copy",
         R"({"parents":[{"id":"d2"}],"title":"Copy of a"})"},
        {"delete", drive.remove("f/1"), "DELETE", "https://api.test/drive/v2/files/f%2F1", ""},
        {"chunk", drive.uploadChunk("https://api.test/upload/s?id=1", "/tmp/big", 8, 3, 20), "PUT",
         "https://api.test/upload/s?id=1", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.method(), c.method);
        EXPECT_EQ(c.request.url(), c.url);
        EXPECT_EQ(c.request.body(), c.body);
        EXPECT_EQ(c.request.value("Authorization"), "Bearer TOKEN");
    }
    // A chunk is a range of the file, streamed from it.
    auto chunk = drive.uploadChunk("https://api.test/u", "/tmp/big", 8, 3, 20);
    // Content-Range ends inclusively: offset 8 with length 3 covers bytes 8 to 10 of 20.
    EXPECT_EQ(chunk.value("Content-Range"), "bytes 8-10/20");
    EXPECT_EQ(chunk.bodyFile(), "/tmp/big");
    ASSERT_TRUE(chunk.bodyFileRange());
    EXPECT_EQ(chunk.bodyFileRange()->offset, 8u);
    EXPECT_EQ(chunk.bodyFileRange()->length, 3u);
    // With no byte range, the header asks the session how much of the 20 bytes has arrived.
    EXPECT_EQ(drive.askUploadStatus("https://api.test/u", 20).value("Content-Range"), "bytes */20");
    // A new file's resumable session declares the whole length before any chunk is sent.
    auto resumable = drive.startResumable(GoogleDriveRequests::fileMetadata("big", "root"), 9000000, std::nullopt);
    EXPECT_EQ(resumable.url(), "https://api.test/upload/drive/v2/files?uploadType=resumable");
    EXPECT_EQ(resumable.value("X-Upload-Content-Length"), "9000000");
    EXPECT_EQ(drive.startResumable("{}", 1, std::string("f1")).method(), "PUT") << "new content of a listed file";
    EXPECT_EQ(drive.updateMedia("f1", "/tmp/x").url(), "https://api.test/upload/drive/v2/files/f1?uploadType=media");
}

// The token goes only over https on the default port, without user info, to the API host (in any
// letter case) or a content origin. A wildcard origin matches subdomains only, not the bare domain
// or a name that merely ends the same way. For any other URL, fetch builds no request.
TEST(GoogleDriveRequests, TheTokenGoesOnlyToTheAPIHostAndTheContentOrigins)
{
    GoogleDriveRequests drive(endpoints, "TOKEN");
    struct Case {
        std::string url;
        bool carries;
    };
    const Case cases[] = {
        {"https://api.test/drive/v2/files/1?alt=media", true},
        {"https://API.test:443/x", true},
        {"https://docs.test/feeds/download?id=1", true},
        {"https://doc-0s.content.test/x", true},
        {"https://content.test/x", false},
        {"https://evilcontent.test/x", false},
        {"https://docs.test.evil.test/x", false},
        {"http://api.test/x", false},
        {"https://api.test:8443/x", false},
        {"https://user@api.test/x", false},
        {"https://elsewhere.test/x", false},
        {"not a url", false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(drive.mayCarryToken(c.url), c.carries) << c.url;
        EXPECT_EQ(drive.fetch(c.url).has_value(), c.carries) << c.url;
    }
}

// Signing in needs no token. The page asks for a code with an S256 challenge and offline access,
// and the exchange carries the client secret and verifier in the form body instead of an
// Authorization header.
TEST(GoogleDriveRequests, SignInPageAndCodeExchange)
{
    GoogleDriveRequests drive(endpoints, {});
    EXPECT_EQ(drive.authorizationURL("cid", "http://127.0.0.1:5/", "st", "CH"),
              "https://accounts.test/o/oauth2/auth?response_type=code&client_id=cid&redirect_uri=http%3A%2F%2F127.0.0."
              "1%3A5%2F&scope=https%3A%2F%2Fscope.test%2Fauth%2Fdrive&state=st&code_challenge=CH&code_challenge_"
              "method=S256&access_type=offline");
    auto exchange = drive.exchangeCode("c", "v", "cid", "sec", "http://127.0.0.1:5/");
    EXPECT_EQ(exchange.url(), "https://oauth.test/token");
    EXPECT_FALSE(exchange.value("Authorization"));
    EXPECT_EQ(exchange.body(),
              "grant_type=authorization_code&code=c&code_verifier=v&client_id=cid&client_secret=sec&"
              "redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2F");
}

// Only a range that starts at 0 with a plain numeric end counts, giving end + 1: "bytes=0-8388607"
// means 8388608 bytes arrived. No header, another start, a non-digit or a trailing space all give
// 0.
TEST(GoogleDriveRequests, ResumesFromTheConfirmedRange)
{
    struct Case {
        std::optional<std::string> range;
        uint64_t next;
    };
    const Case cases[] = {{std::nullopt, 0}, {"bytes=0-8388607", 8388608},
                          {"bytes=0-0", 1},  {"bytes=5-9", 0},
                          {"bytes=0-x", 0},  {"bytes=0-12 ", 0}};
    for (auto& c : cases) EXPECT_EQ(GoogleDriveRequests::confirmedBytes(c.range), c.next) << c.range.value_or("none");
}

} // namespace
