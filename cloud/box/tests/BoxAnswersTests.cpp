/*
 * Checks the parsers that turn Box answers into values. They cover the XML account-info answer
 * with its quota numbers and the URL that asks for it. They also cover the JSON answers for folder
 * pages, single items, tokens, the user, upload sessions, uploaded parts and error codes. Most
 * tests run a table of bodies under SCOPED_TRACE, so a failure names its row. A body of the wrong
 * shape, including one with a member of the wrong JSON type, must give no value at all rather than
 * a partial one.
 */
#include "cloud/box/BoxAccountInfoRequest.h"
#include "cloud/box/BoxAnswers.h"
#include "cloud/common/FreeSpace.h"

#include <gtest/gtest.h>

using namespace morvelt;

namespace {

TEST(BoxAccountInfo, FreeSpaceComesFromEachElementsOwnText)
{
    // One XML body and what its parse must give. received is true for the not-logged-in and
    // bare-element rows and false only for the HTML page and the empty body.
    struct Case {
        const char* name;
        std::string xml;
        bool received;
        std::optional<int64_t> amount, used; // none: no number there
    };
    // Rows cover layout, case and blanks around a number, a refused login, non-digit text, a
    // number split by a child element and the int64 limits. "-5" shows a leading minus is kept,
    // while "lots" gives none.
    const Case cases[] = {
        {"compact",
         "<response><status>get_account_info_ok</status><user><space_amount>900</space_amount><space_used>250</"
         "space_used></user></response>",
         true, 900, 250},
        // The newline after each element's end must not reset its value.
        {"one element per line",
         "<?xml version='1.0' encoding='UTF-8' ?>\n<response>\n<status>get_account_info_ok</status>\n<user>\n"
         "<login>a@example.org</login>\n<space_amount>900</space_amount>\n<space_used>250</space_used>\n"
         "</user>\n</response>\n",
         true, 900, 250},
        {"upper-case names, blanks", "<r><SPACE_AMOUNT> 900 </SPACE_AMOUNT><Space_Used>\n250</Space_Used></r>", true,
         900, 250},
        {"not logged in", "<response><status>not_logged_in</status></response>", true, std::nullopt, std::nullopt},
        {"no digits", "<r><space_amount>lots</space_amount><space_used>-5</space_used></r>", true, std::nullopt, -5},
        {"nested element inside", "<r><space_amount>9<b>1</b>00</space_amount></r>", true, std::nullopt, std::nullopt},
        {"HTML error page", "<html><body><h1>500 Internal Server Error</h1></body>", false, std::nullopt, std::nullopt},
        {"empty", "", false, std::nullopt, std::nullopt},
        {"the largest amount, used -1",
         "<r><space_amount>9223372036854775807</space_amount><space_used>-1</space_used></r>", true, INT64_MAX, -1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = BoxAccountInfoRequest::parse(c.xml);
        EXPECT_EQ(answer.received, c.received);
        EXPECT_EQ(answer.spaceAmount, c.amount);
        EXPECT_EQ(answer.spaceUsed, c.used);
        // Free space derived from the parsed pair must equal the free space derived from the
        // expected pair, including rows where one number is missing.
        EXPECT_EQ(FreeSpace::fromQuota(answer.spaceAmount, answer.spaceUsed), FreeSpace::fromQuota(c.amount, c.used));
    }
}

TEST(BoxAccountInfo, URLKeepsTheQueryInItsOrder)
{
    // The query keeps action, api_key, auth_token in that order, and the token is escaped: the
    // blank becomes %20, not '+', and '/' and '+' become %2F and %2B.
    EXPECT_EQ(BoxAccountInfoRequest::url("https://h:1", "abc123", "tok en/+"),
              "https://h:1/api/1.0/rest?action=get_account_info&api_key=abc123&auth_token=tok%20en%2F%2B");
}

TEST(BoxAnswers, ItemsPages)
{
    // One page with a folder and a file; only the file carries path_collection, whose ids are kept
    // in the order they come, "0" first.
    auto page = BoxAnswers::itemsPage(R"({"total_count":3,"entries":[
        {"type":"folder","id":"11","name":"Docs"},
        {"type":"file","id":"12","name":"a.txt","path_collection":{"entries":[{"id":"0"},{"id":"11"}]}}],
        "next_marker":"m2","limit":1000})");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->entries.size(), 2u);
    EXPECT_TRUE(page->entries[0].isFolder());
    EXPECT_EQ(page->entries[0].name, "Docs");
    EXPECT_FALSE(page->entries[1].isFolder());
    EXPECT_EQ(page->entries[1].pathCollection, (std::vector<std::string>{"0", "11"}));
    EXPECT_EQ(page->nextMarker, "m2");

    // A null next_marker reads as the empty string, which marks the last page.
    auto last = BoxAnswers::itemsPage(R"({"entries":[],"next_marker":null})");
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->entries.empty());
    EXPECT_EQ(last->nextMarker, "");

    // Each of these gives no page: an empty or non-JSON body, an array, an object without entries,
    // entries that is not an array, and an entry without an id.
    for (const char* bad : {"", "[]", "{}", R"({"entries":{}})", R"({"entries":[{"name":"no id"}]})", "<html>"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(BoxAnswers::itemsPage(bad));
    }
}

TEST(BoxAnswers, SingleAnswers)
{
    auto item = BoxAnswers::item(R"({"type":"file","id":"7","name":"b.png"})");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->id, "7");
    // An upload answer wraps the item in an entries list and item takes it from there; an empty
    // list gives none.
    auto uploaded = BoxAnswers::item(R"({"total_count":1,"entries":[{"type":"file","id":"8","name":"c"}]})");
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->id, "8");
    EXPECT_FALSE(BoxAnswers::item(R"({"entries":[]})"));

    auto tokens = BoxAnswers::tokens(R"({"access_token":"A","refresh_token":"R","expires_in":3600})");
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->accessToken, "A");
    EXPECT_EQ(tokens->refreshToken, "R");
    EXPECT_FALSE(BoxAnswers::tokens(R"({"access_token":"A"})")) << "a rotating refresh token is required";

    auto user = BoxAnswers::user(R"({"type":"user","id":"42","login":"me@example.org","name":"Me"})");
    ASSERT_TRUE(user);
    // userJSON writes only id, login and name, dropping the answer's type, and is the same text
    // BoxClientTests reads back from the user file.
    EXPECT_EQ(BoxAnswers::userJSON(*user), R"({"id":"42","login":"me@example.org","name":"Me"})");

    auto session = BoxAnswers::uploadSession(R"({"id":"S1","part_size":8388608,"total_parts":3})");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->partSize, 8388608u);
    EXPECT_EQ(session->totalParts, 3u);
    // A body with part_size 0 and no total_parts gives no session.
    EXPECT_FALSE(BoxAnswers::uploadSession(R"({"id":"S1","part_size":0})"));

    auto part = BoxAnswers::uploadedPart(R"({"part":{"part_id":"P1","offset":0,"size":5,"sha1":"x"}})");
    ASSERT_TRUE(part);
    // uploadedPart returns the part as JSON text rather than a struct, so the check searches it
    // for the part_id member; an empty part object gives none.
    EXPECT_NE(part->find("\"part_id\":\"P1\""), std::string::npos);
    EXPECT_FALSE(BoxAnswers::uploadedPart(R"({"part":{}})"));
}

TEST(BoxAnswers, ErrorCodes)
{
    struct Case {
        std::string body, code;
    };
    const Case cases[] = {
        {R"({"type":"error","status":409,"code":"item_name_in_use","message":"Item with the same name already exists"})",
         "item_name_in_use"},
        {R"({"type":"error","status":404,"code":"not_found"})", "not_found"},
        {R"({"error":"invalid_grant","error_description":"Refresh token has expired"})", "invalid_grant"},
        {"<html>Service Unavailable</html>", ""},
        {"", ""},
    };
    // errorCode reads code from a Box error object and error from an OAuth token answer; a body
    // that is not JSON, or is empty, gives the empty string.
    for (auto& c : cases) EXPECT_EQ(BoxAnswers::errorCode(c.body), c.code) << c.body;
}

// A member of another type than the service's makes the answer one of the wrong shape: none, as for an
// answer that does not parse. Identifiers may come as numbers.
TEST(BoxAnswers, MembersOfTheWrongTypeRefuseTheAnswer)
{
    // Every entry has one member of the wrong type, from a numeric name to path_collection entries
    // that are strings instead of objects, and each is tried both inside a page and alone.
    const std::string entries[] = {
        R"({"type":"file","id":"12","name":5})",
        R"({"type":["file"],"id":"12","name":"a"})",
        R"({"type":"file","id":true,"name":"a"})",
        R"({"type":"file","id":"12","name":"a","path_collection":[]})",
        R"({"type":"file","id":"12","name":"a","path_collection":{"entries":{}}})",
        R"({"type":"file","id":"12","name":"a","path_collection":{"entries":[{"id":{}}]}})",
        R"({"type":"file","id":"12","name":"a","path_collection":{"entries":["0"]}})",
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry);
        EXPECT_FALSE(BoxAnswers::itemsPage(R"({"entries":[)" + entry + "]}"));
        EXPECT_FALSE(BoxAnswers::item(entry));
    }
    // The type checks reach past entries: a numeric next_marker, an array refresh token, an object
    // login, a string part size, a negative part count and a numeric part_id each refuse the whole
    // answer.
    EXPECT_FALSE(BoxAnswers::itemsPage(R"({"entries":[],"next_marker":5})"));
    EXPECT_FALSE(BoxAnswers::tokens(R"({"access_token":"A","refresh_token":["R"]})"));
    EXPECT_FALSE(BoxAnswers::user(R"({"id":"42","login":{},"name":"Me"})"));
    EXPECT_FALSE(BoxAnswers::uploadSession(R"({"id":"S1","part_size":"8388608","total_parts":3})"));
    EXPECT_FALSE(BoxAnswers::uploadSession(R"({"id":"S1","part_size":8388608,"total_parts":-3})"));
    EXPECT_FALSE(BoxAnswers::uploadedPart(R"({"part":{"part_id":1}})"));

    // Only the identifier is let through as a number and comes back as its decimal text; a null
    // etag is no obstacle.
    auto numbered = BoxAnswers::item(R"({"type":"folder","id":11,"name":"Docs","etag":null})");
    ASSERT_TRUE(numbered);
    EXPECT_EQ(numbered->id, "11");
}

} // namespace
