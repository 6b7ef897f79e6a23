// The browser's parts that need no server: local-copy paths, the quota answer, the stored token.
#include "cloud/yandex/YandexAuthorization.h"
#include "cloud/yandex/YandexLocalCopies.h"
#include "cloud/yandex/YandexQuotaRequest.h"
#include "shell/YandexSignIn.h"

#include "core/FileObject.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

TEST(YandexLocalCopies, OneFolderPerRemotePath)
{
    // pathFor builds root, then "yandex", then the whole remote path percent-encoded as one folder
    // name, then the display name; for example "/Photos/a b.jpg" gives the folder
    // "%2FPhotos%2Fa%20b.jpg" holding "a b.jpg", so slashes never nest folders.
    const YandexLocalCopies copies("/cache");
    struct Case {
        std::string remote, displayName, expected;
    } cases[] = {
        {"/a.txt", "a.txt", "/cache/yandex/%2Fa.txt/a.txt"},
        {"/Photos/a b.jpg", "a b.jpg", "/cache/yandex/%2FPhotos%2Fa%20b.jpg/a b.jpg"},
        {"/x/Über #1.txt", "Über #1.txt", "/cache/yandex/%2Fx%2F%C3%9Cber%20%231.txt/Über #1.txt"},
    };
    for (const auto& c : cases) {
        auto file = FileObject::fileWithPath(c.remote);
        // The display name is taken from the last component of the remote path, and it becomes the
        // file name inside the per-path folder.
        EXPECT_EQ(c.displayName, file->displayName());
        EXPECT_EQ(c.expected, copies.pathFor(*file).value_or("(none)")) << c.remote;
    }
    // Same name in two folders: two copies.
    EXPECT_NE(copies.pathFor(*FileObject::fileWithPath("/a/x.txt")),
              copies.pathFor(*FileObject::fileWithPath("/b/x.txt")));
    // A closing slash does not count.
    EXPECT_EQ(YandexLocalCopies::folderName("/Docs"), YandexLocalCopies::folderName("/Docs/"));
    // Too long for a readable name: the SHA-256 of the path, 64 hexadecimal digits.
    const std::string longPath = "/" + std::string(300, 'a');
    // A 300-character path passes the length limit for a readable name, so folderName falls back
    // to a hash; the checks need exactly 64 lowercase hex digits and a different result once one
    // character is appended.
    const std::string hashed = YandexLocalCopies::folderName(longPath);
    EXPECT_EQ(64u, hashed.size());
    EXPECT_EQ(std::string::npos, hashed.find_first_not_of("0123456789abcdef"));
    EXPECT_NE(hashed, YandexLocalCopies::folderName(longPath + "b"));
    // A record without a safe name has no copy.
    auto unsafe = FileObject::fileWithPath("/x/y");
    // With ".." as the display name, pathFor returns an empty optional instead of a path.
    unsafe->setDisplayName("..");
    EXPECT_FALSE(copies.pathFor(*unsafe));
}

TEST(YandexQuotaRequest, ReadsBytesAsSixtyFourBitIntegers)
{
    // Leading and trailing spaces and a sign are accepted, a digit prefix is kept ("12ab" gives
    // 12), and text with no digits gives 0. A value past INT64_MAX also gives 0 rather than being
    // clamped. 10737418240 needs more than 32 bits.
    const std::pair<const char*, int64_t> cases[] = {
        {"10000", 10000},
        {"  42 ", 42},
        {"+7", 7},
        {"-3", -3},
        {"12ab", 12},
        {"abc", 0},
        {"", 0},
        {"9223372036854775807", INT64_MAX},
        {"99999999999999999999", 0},
        {"10737418240", 10737418240},
    };
    for (auto& [text, expected] : cases) EXPECT_EQ(expected, YandexQuotaRequest::readBytes(text)) << text;
}

TEST(YandexQuotaRequest, ParsesTheMultistatusAnswer)
{
    using Outcome = YandexQuotaRequest::Answer::Outcome;
    // Pins the PROPFIND body at 104 bytes, so any edit to the request text fails here.
    EXPECT_EQ(104u, std::string(YandexQuotaRequest::body).size());
    struct Case {
        const char* xml;
        Outcome outcome;
        std::optional<int64_t> available, used; // none: not reported
    } cases[] = {
        {"<d:multistatus xmlns:d=\"DAV:\"><d:response><d:propstat><d:prop><d:quota-available-bytes>10000"
         "</d:quota-available-bytes><d:quota-used-bytes>2000</d:quota-used-bytes></d:prop></d:propstat>"
         "</d:response></d:multistatus>",
         Outcome::Received, 10000, 2000},
        // Pretty-printed, other prefix and case, text in pieces around a character reference.
        {"<?xml version=\"1.0\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n  <D:response>\n    <D:prop>\n"
         "      <LP1:Quota-Used-Bytes>1&#50;3</LP1:Quota-Used-Bytes>\n"
         "      <D:quota-available-bytes> 55 </D:quota-available-bytes>\n    </D:prop>\n  </D:response>\n"
         "</D:multistatus>\n",
         Outcome::Received, 55, 123},
        {"<d:multistatus xmlns:d=\"DAV:\"/>", Outcome::Received, std::nullopt, std::nullopt},
        // Properties the server does not know come back empty, under "404 Not Found".
        {"<d:multistatus xmlns:d=\"DAV:\"><d:response><d:propstat><d:prop><d:quota-available-bytes/>"
         "<d:quota-used-bytes></d:quota-used-bytes></d:prop><d:status>HTTP/1.1 404 Not Found</d:status>"
         "</d:propstat></d:response></d:multistatus>",
         Outcome::Received, std::nullopt, std::nullopt},
        {"<d:multistatus", Outcome::Failed, std::nullopt, std::nullopt},
        {"", Outcome::Failed, std::nullopt, std::nullopt},
        {"<!DOCTYPE x [<!ENTITY e \"1\">]><x>&e;</x>", Outcome::Failed, std::nullopt, std::nullopt},
    };
    // Elements match by local name whatever their prefix or case. Text split around a character
    // reference is joined, so "1&#50;3" reads as 123, and " 55 " is trimmed by readBytes. An empty
    // or self-closed element leaves the value unset. Truncated or empty input, and a document
    // declaring an entity, give Failed.
    for (const auto& c : cases) {
        auto answer = YandexQuotaRequest::parse(c.xml);
        EXPECT_EQ(c.outcome, answer.outcome) << c.xml;
        EXPECT_EQ(c.available, answer.spaceAmount) << c.xml;
        EXPECT_EQ(c.used, answer.spaceUsed) << c.xml;
    }
}

class YandexAuthorizationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The in-memory keychain must be installed before clear, because clear removes the
        // keychain item as well.
        Keychain::setShared(std::make_shared<MemoryKeychain>());
        YandexAuthorization::clear();
    }
    void TearDown() override
    {
        // Clears while the in-memory keychain is still shared, and only then unsets it.
        YandexAuthorization::clear();
        Keychain::setShared(nullptr);
    }
    NetworkTestContext context; // a fresh container: its own user defaults
};

TEST_F(YandexAuthorizationTest, ReadsTheKeychainThenTheOldDefaultMovingItIn)
{
    auto& defaults = UserDefaults::standardUserDefaults();
    EXPECT_EQ("", YandexAuthorization::load());

    // With the keychain empty, load falls back to the legacy default. It copies that value into
    // the keychain item and deletes the default, as the next three checks require.
    defaults.setString("OAuth old", YandexSignIn::legacyDefaultsKey);
    EXPECT_EQ("OAuth old", YandexAuthorization::load());
    EXPECT_EQ("OAuth old", Keychain::shared()->read(YandexSignIn::keychainItem)->value_or("(none)"));
    EXPECT_FALSE(defaults.hasKey(YandexSignIn::legacyDefaultsKey));

    // Loaded once: a later store reaches the process value only through reload.
    ASSERT_TRUE(YandexSignIn::storeToken("new"));
    EXPECT_EQ("OAuth old", YandexAuthorization::load());
    EXPECT_EQ("OAuth new", YandexAuthorization::reload());

    defaults.setString("OAuth older", YandexSignIn::legacyDefaultsKey);
    // clear empties the process value, the keychain item and the legacy default. The "OAuth older"
    // default set just before is therefore gone, and the following load has nothing to migrate and
    // returns "".
    YandexAuthorization::clear();
    EXPECT_EQ("", YandexAuthorization::value());
    EXPECT_FALSE(*Keychain::shared()->read(YandexSignIn::keychainItem));
    EXPECT_FALSE(defaults.hasKey(YandexSignIn::legacyDefaultsKey));
    EXPECT_EQ("", YandexAuthorization::load());
}
