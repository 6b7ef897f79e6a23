/*
 * Checks two static helpers of WebDavClient: encodeString percent-escapes text so that only
 * unreserved characters and slashes stay as written, and errorWithCode turns an HTTP status into
 * an error value in the "WebDav" domain.
 */
#include "cloud/webdav/WebDavClient.h"

#include <gtest/gtest.h>

using namespace morvelt;

namespace {

TEST(WebDavClientTextTest, EncodeStringEscapesAllButUnreservedCharactersAndSlashes)
{
    // Each pair is input and expected output: non-ASCII letters are escaped per UTF-8 byte, so Ü
    // gives %C3%9C, and sub-delimiters such as + = ; , : @ are escaped too.
    const std::pair<const char*, const char*> cases[] = {
        {"/My Docs/a.txt", "/My%20Docs/a.txt"}, {"/r&d #1 100%?.txt", "/r%26d%20%231%20100%25%3F.txt"},
        {"\"<[q]>\"", "%22%3C%5Bq%5D%3E%22"},   {"/Über/✓", "/%C3%9Cber/%E2%9C%93"},
        {"-._~/AZaz09", "-._~/AZaz09"},         {"a+b=c;d,e:f@g", "a%2Bb%3Dc%3Bd%2Ce%3Af%40g"},
    };
    for (auto& [text, escaped] : cases) EXPECT_EQ(escaped, WebDavClient::encodeString(text)) << text;
}

TEST(WebDavClientTextTest, ErrorWithCodeNamesTheStatus)
{
    // The description must carry the status number verbatim.
    auto error = WebDavClient::errorWithCode(412);
    EXPECT_EQ("WebDav", error.domain);
    EXPECT_EQ(412, error.code);
    EXPECT_EQ("Server returned status code 412", error.description);
}

} // namespace
