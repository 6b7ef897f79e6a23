/*
 * Tests WebDavListing::parse, which turns a PROPFIND multistatus body into entries below one
 * folder, and unescapeBytes. The helpers build a multistatus from response elements and flatten a
 * parse result into a "|"-joined string of paths, so one expectation compares a whole listing. A
 * disagreement between isFolder and the trailing slash is written into that string rather than
 * failing apart. The cases cover how hrefs resolve against the base URL and the folder, which
 * hrefs are dropped, where the folder's own entry may stand, namespace prefixes and letter case,
 * and bodies that are not XML.
 */
#include "cloud/webdav/WebDavListing.h"

#include <gtest/gtest.h>

using namespace morvelt;

namespace {

// An explicit port and a path: an absolute href counts only with the same scheme, host and port
// and below /dav.
const std::string kBase = "https://dav.example.org:8443/dav";
// A space in the folder name forces hrefs to be unescaped before they are compared; the trailing
// slash marks it as a folder.
const std::string kFolder = "/My Docs/";

// One response element: an href as written and whether it is a collection.
std::string response(const std::string& href, bool collection = false, const std::string& extra = "")
{
    // extra goes before resourcetype, so a case can add properties such as a displayname.
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + extra + "<D:resourcetype>" +
        (collection ? "<D:collection/>" : "") + "</D:resourcetype></D:prop></D:propstat></D:response>";
}

std::string multistatus(const std::string& responses)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:multistatus xmlns:D=\"DAV:\">" + responses +
        "</D:multistatus>";
}

// "path" per entry, "path/" already marks folders; "|" between entries; "error" on a parse failure.
std::string list(const std::string& xml, const std::string& folder = kFolder, const std::string& base = kBase)
{
    // The argument order is body, base URL, folder.
    auto outcome = WebDavListing::parse(xml, base, folder);
    if (outcome.error) return "error";
    std::string text;
    for (auto& e : outcome.entries) {
        text += (text.empty() ? "" : "|") + e.path;
        // The mismatch is tagged in the text, so the failing expectation shows which entry's flag
        // disagrees with its slash.
        if (e.isFolder != e.path.ends_with('/')) text += "(folder flag differs)";
    }
    return text;
}

TEST(WebDavListingTest, HrefsBecomePathsBelowTheBase)
{
    // Every case puts the folder's own entry first, so an expected empty string shows that the
    // tested href itself was dropped.
    const std::string own = response("/dav/My%20Docs/", true);
    // '&#48;' is an XML character reference for '0', so '%2&#48;' must join into '%20' before
    // unescaping; '%2541' unescapes once to '%41', not to 'A'; a query after '?' is cut off.
    const std::pair<std::string, std::string> cases[] = {
        {"/dav/My%20Docs/%C3%9Cber.txt", "/My Docs/Über.txt"},
        {"/dav/My%20Docs/r%26d%20%231%20100%25.txt", "/My Docs/r&d #1 100%.txt"},
        {"/dav/My%20Docs/a&amp;b", "/My Docs/a&b"},
        {"/dav/My%2&#48;Docs/split", "/My Docs/split"}, // text in pieces, joined before unescaping
        {"/dav/My%20Docs/%2541", "/My Docs/%41"}, // unescaped once
        {"\n      /dav/My%20Docs/pretty\n    ", "/My Docs/pretty"},
        {"https://dav.example.org:8443/dav/My%20Docs/absolute", "/My Docs/absolute"},
        {"HTTPS://DAV.example.org:8443/dav/My%20Docs/case", "/My Docs/case"},
        {"relative.txt", "/My Docs/relative.txt"},
        {"/dav/My%20Docs/q?x=1", "/My Docs/q"},
        // Left out: another host or port, outside the base or the folder, not one safe name.
        {"https://evil.example.org:8443/dav/My%20Docs/a", ""},
        {"https://dav.example.org:9999/dav/My%20Docs/a", ""},
        {"http://dav.example.org:8443/dav/My%20Docs/a", ""},
        {"file:///etc/passwd", ""},
        {"/other/My%20Docs/a", ""},
        {"/davx/My%20Docs/a", ""},
        {"/dav/My%20Docs/sub/deeper", ""},
        {"/dav/My%20Docs/../../etc", ""},
        {"/dav/My%20Docs/..", ""},
        {"/dav/My%20Docs/%2E%2E", ""},
        {"/dav/My%20Docs/a%2Fb", ""},
        {"/dav/My%20Docs//a", ""},
        {"/dav/My%20Docs/a%00b", ""},
        {"", ""},
    };
    // The tested href always follows the folder's own entry in the same multistatus.
    for (auto& [href, path] : cases) EXPECT_EQ(path, list(multistatus(own + response(href)))) << href;
}

TEST(WebDavListingTest, TheFolderItselfIsDroppedWhereverItStands)
{
    const std::string a = response("/dav/My%20Docs/a.txt");
    const std::string sub = response("/dav/My%20Docs/sub/", true);
    // The folder's own entry stands first, in the middle without its trailing slash, last as an
    // absolute URL, or not at all; the expected list is the same each time.
    const std::string cases[] = {
        multistatus(response("/dav/My%20Docs/", true) + a + sub),
        multistatus(a + response("/dav/My%20Docs", true) + sub),
        multistatus(a + sub + response("https://dav.example.org:8443/dav/My%20Docs/", true)),
        multistatus(a + sub), // a server that leaves it out: nothing else is dropped
    };
    for (auto& xml : cases) EXPECT_EQ("/My Docs/a.txt|/My Docs/sub/", list(xml)) << xml;
    EXPECT_EQ("", list(multistatus(response("/dav/My%20Docs/", true)))) << "an empty folder";
    EXPECT_EQ("", list(multistatus(""))) << "no response at all";
    // With folder "/" and a base with no path, the href "/" is the folder itself and is dropped,
    // while "/top/" stays as a subfolder.
    EXPECT_EQ("/top/", list(multistatus(response("/", true) + response("/top/", true)), "/", "https://h")) << "root";
}

TEST(WebDavListingTest, ReadsNamesKindsAndDisplayNamesWhateverThePrefix)
{
    // Prefixes m and lp1 both bind DAV:, element names vary in case (RESPONSE, Collection, HREF),
    // and a nested href inside current-user-principal must not replace the entry's own href.
    std::string xml = "<m:multistatus xmlns:m=\"DAV:\" xmlns:lp1=\"DAV:\">"
                      "<m:RESPONSE><lp1:href>/dav/My%20Docs/f/</lp1:href>\n  \n"
                      "<m:propstat><m:prop><m:displayname>r&amp;d</m:displayname>"
                      "<m:current-user-principal><m:href>/dav/principal</m:href></m:current-user-principal>"
                      "<m:resourcetype><m:Collection/></m:resourcetype></m:prop></m:propstat></m:RESPONSE>"
                      "<d:response xmlns:d=\"DAV:\"><d:HREF>/dav/My%20Docs/plain</d:HREF></d:response>"
                      "</m:multistatus>";
    // The second response has no propstat at all, so it must still give a plain file with no
    // display name.
    auto outcome = WebDavListing::parse(xml, kBase, kFolder);
    ASSERT_FALSE(outcome.error);
    ASSERT_EQ(2u, outcome.entries.size());
    // The display name comes back with its &amp; turned into &.
    EXPECT_EQ((WebDavEntry{"/My Docs/f/", "r&d", true}), outcome.entries[0])
        << "an href inside a property and blank text between elements change nothing";
    EXPECT_EQ((WebDavEntry{"/My Docs/plain", std::nullopt, false}), outcome.entries[1]);
}

TEST(WebDavListingTest, AnswersThatAreNotXMLFail)
{
    // An empty body, an unclosed element, a document type declaring an external entity, and plain
    // text must each fail rather than give an empty listing.
    const char* cases[] = {
        "",
        "<D:multistatus xmlns:D=\"DAV:\">",
        "<!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><m><response><href>&x;</href></response></m>",
        "Internal error",
    };
    for (auto* xml : cases) EXPECT_EQ("error", list(xml)) << xml;
}

TEST(WebDavListingTest, UnescapesBytesOnce)
{
    // "%20" becomes a space, while "%zz" and a trailing "%4" are not valid escapes and stay as
    // written.
    EXPECT_EQ("a b%zz%4", WebDavListing::unescapeBytes("a%20b%zz%4"));
    // Hex digits may be upper or lower case, and the bytes come back raw even when they do not
    // form UTF-8.
    EXPECT_EQ("\xE9t\xE9", WebDavListing::unescapeBytes("%E9t%e9")) << "bytes that are not UTF-8 stay addressable";
}

} // namespace
