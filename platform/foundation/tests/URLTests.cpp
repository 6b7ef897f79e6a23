#include "platform/foundation/URL.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/tests/WithGetrandomFailing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace morvelt;
using morvelt::testing::runWithGetrandomFailing;

namespace {

// "scheme|user|password|host|port|path|query|fragment", absent parts as "-".
std::string parts(std::string_view text)
{
    auto url = URL::parse(text);
    if (!url) return "invalid";
    return url->scheme() + "|" + url->user() + "|" + url->password() + "|" + url->host() + "|" +
        (url->port() ? std::to_string(*url->port()) : "-") + "|" + url->percentEncodedPath() + "|" +
        url->query().value_or("-") + "|" + url->fragment().value_or("-");
}

TEST(URLTest, ParsesParts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://webdav.example.org/dav/a%20b/?depth=1#top", "https|||webdav.example.org|-|/dav/a%20b/|depth=1|top"},
        {"HTTP://u:p%40ss@127.0.0.1:8443", "http|u|p%40ss|127.0.0.1|8443||-|-"},
        {"https://[::1]:80/x", "https|||[::1]|80|/x|-|-"},
        {"https://host:/x", "https|||host|-|/x|-|-"},
        {"file:///tmp/a.zip", "file||||-|/tmp/a.zip|-|-"},
        {"yandex-0123abcd:authorize#access_token=tok&x=1", "yandex-0123abcd||||-|authorize|-|access_token=tok&x=1"},
        {"mailto:someone@example.org?subject=Hi", "mailto||||-|someone@example.org|subject=Hi|-"},
        {"https://h/?", "https|||h|-|/||-"},
        {"https://h/p with space", "invalid"},
        {"https://h/%zz", "invalid"},
        {"https://h/%4", "invalid"},
        {"https://h/Фото", "invalid"},
        {"https://h:99999/", "invalid"},
        {"https://h:8a/", "invalid"},
        {"https://[::1/", "invalid"},
        {"https://h/#a#b", "invalid"},
        {"/relative/path", "invalid"},
        {"1http://h/", "invalid"},
        {"", "invalid"},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(expected, parts(text)) << text;
}

TEST(URLTest, EscapingRoundTripsNonASCIINamesAndEscapesDelimiters)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Фото 1#?%.jpg", "%D0%A4%D0%BE%D1%82%D0%BE%201%23%3F%25.jpg"},
        {"a+b&c=d/é", "a%2Bb%26c%3Dd%2F%C3%A9"},
        {"safe-._~AZaz09", "safe-._~AZaz09"},
        {"日本語.txt", "%E6%97%A5%E6%9C%AC%E8%AA%9E.txt"},
        {"", ""},
    };
    for (auto& [text, escaped] : cases) {
        EXPECT_EQ(escaped, URL::percentEscape(text)) << text;
        EXPECT_EQ(text, URL::percentUnescape(escaped).value_or("<nullopt>")) << text;
    }
    // Kept characters stay, except "%", which is always escaped so that unescaping restores the text.
    EXPECT_EQ("/dir%20a/b%25%23", URL::percentEscape("/dir a/b%#", "/%"));
    EXPECT_EQ("a+b", URL::percentUnescape("a+b"));
    for (auto bad : {"%", "%4", "%zz", "%C3", "%C3%28", "%C0%AF", "%ED%A0%80", "%FF"})
        EXPECT_EQ(std::nullopt, URL::percentUnescape(bad)) << bad;
}

TEST(URLTest, FileURLsToAndFromPaths)
{
    for (std::string path : {"/tmp/a b/Фото #1?.zip", "/", "/100%.txt"}) {
        URL url = URL::fileURL(path);
        EXPECT_TRUE(url.isFileURL());
        EXPECT_EQ(0u, url.absoluteString().rfind("file:///", 0)) << url.absoluteString();
        EXPECT_EQ(std::nullopt, url.query()) << path;
        EXPECT_EQ(std::nullopt, url.fragment()) << path;
        EXPECT_EQ(path, url.filePath().value_or("<nullopt>"));
        EXPECT_EQ(url, *URL::parse(url.absoluteString()));
    }
    EXPECT_EQ("/x", URL::parse("file://localhost/x")->filePath());
    EXPECT_EQ(std::nullopt, URL::parse("file://otherhost/x")->filePath());
    EXPECT_EQ(std::nullopt, URL::parse("file:///a%00b")->filePath());
    EXPECT_EQ(std::nullopt, URL::parse("https://h/x")->filePath());
    EXPECT_EQ("/a b", URL::parse("https://h/a%20b")->path());
}

TEST(UUIDTest, RandomVersion4InUpperCaseGroups)
{
    // "X" stands for an upper-case hex digit; version 4 and the RFC 4122 variant (8, 9, A or B) are fixed.
    auto matchesForm = [](const std::string& text) {
        const std::string form = "XXXXXXXX-XXXX-4XXX-vXXX-XXXXXXXXXXXX";
        if (text.size() != form.size()) return false;
        for (size_t i = 0; i < form.size(); ++i) {
            bool hex = (text[i] >= '0' && text[i] <= '9') || (text[i] >= 'A' && text[i] <= 'F');
            if (form[i] == 'X'       ? !hex
                    : form[i] == 'v' ? std::string("89AB").find(text[i]) == std::string::npos
                                     : text[i] != form[i])
                return false;
        }
        return true;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string text = UUID::random().UUIDString();
        ASSERT_EQ(36u, text.size());
        ASSERT_TRUE(matchesForm(text)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(200u, seen.size());
}

TEST(UUIDTest, MadeWhenTheKernelsRandomSourceKeepsFailing)
{
    // A persistent failure, an interrupted call included, ends in the library's random device.
    for (int error : {EINTR, EIO, ENOSYS}) {
        EXPECT_EQ("exit 36", runWithGetrandomFailing(error, [] { return int(UUID::random().UUIDString().size()); }))
            << std::strerror(error);
    }
}

} // namespace
