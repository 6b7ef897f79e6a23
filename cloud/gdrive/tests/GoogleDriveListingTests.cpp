/*
 * Checks how GoogleDriveListing reads Drive v2 JSON. It decides which file resources become listed
 * items and gives each a display name, URL and folder flag. It parses a page of files, the about
 * quota and error bodies. A member of the wrong JSON type fails the whole page instead of ending
 * the application.
 */
#include "cloud/gdrive/GoogleDriveListing.h"

#include <gtest/gtest.h>

using namespace morvelt;

namespace {

// Trashed items and items without an id are not listed, and a folder is listed without a URL. A
// native Google type is listed only when it has the export link for its format: documents,
// spreadsheets and presentations as Office files, drawings as PNG, other native types as PDF.
TEST(GoogleDriveListing, ListingRules)
{
    struct Case {
        const char* name;
        std::string resource;
        bool listed;
        std::string displayName, url;
        bool isFolder = false;
    };
    const std::string docx = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    const std::string xlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    const std::string pptx = "application/vnd.openxmlformats-officedocument.presentationml.presentation";
    // Builds a native resource with id "n": `type` is the part after
    // "application/vnd.google-apps." and `links` are the members inside exportLinks.
    auto native = [](const std::string& type, const std::string& title, const std::string& links) {
        return R"({"id":"n","title":")" + title + R"(","mimeType":"application/vnd.google-apps.)" + type +
            R"(","exportLinks":{)" + links + "}}";
    };
    // The extension takes the place of the title's dotted ending: "Budget v1.2" becomes "Budget
    // v1.xlsx", not "Budget v1.2.xlsx".
    const Case cases[] = {
        {"plain file", R"({"id":"f","title":"a.txt","mimeType":"text/plain","downloadUrl":"https://c/f"})", true,
         "a.txt", "https://c/f"},
        {"trashed", R"({"id":"t","title":"old","downloadUrl":"https://c/t","labels":{"trashed":true}})", false, "", ""},
        {"folder", R"({"id":"d","title":"Docs","mimeType":"application/vnd.google-apps.folder"})", true, "Docs", "",
         true},
        {"document", native("document", "Letter", "\"" + docx + "\":\"https://e/doc\""), true, "Letter.docx",
         "https://e/doc"},
        {"document without its link", native("document", "Letter", R"("application/pdf":"https://e/pdf")"), false, "",
         ""},
        {"sheet with a version number", native("spreadsheet", "Budget v1.2", "\"" + xlsx + "\":\"https://e/x\""), true,
         "Budget v1.xlsx", "https://e/x"},
        {"presentation", native("presentation", "Talk", "\"" + pptx + "\":\"https://e/p\""), true, "Talk.pptx",
         "https://e/p"},
        {"drawing", native("drawing", "Plan", R"("image/png":"https://e/png")"), true, "Plan.png", "https://e/png"},
        {"drawing without a PNG link", native("drawing", "Plan", R"("application/pdf":"https://e/pdf")"), false, "",
         ""},
        {"other native type as PDF", native("form", "Poll", R"("application/pdf":"https://e/pdf")"), true, "Poll.pdf",
         "https://e/pdf"},
        {"other native type without PDF", native("form", "Poll", R"("text/html":"https://e/h")"), false, "", ""},
        {"neither content nor links", R"({"id":"x","title":"shortcut","mimeType":"application/vnd.google-apps.map"})",
         false, "", ""},
        {"no id", R"({"title":"a","downloadUrl":"https://c/a"})", false, "", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = GoogleDriveListing::item(c.resource);
        // ASSERT ends the test at the first case whose listing is wrong; unlisted cases skip the
        // field checks.
        ASSERT_EQ(item.has_value(), c.listed);
        if (!item) continue;
        EXPECT_EQ(item->displayName, c.displayName);
        // A missing URL compares as "", which is what the folder case expects.
        EXPECT_EQ(item->url.value_or(""), c.url);
        EXPECT_EQ(item->isFolder, c.isFolder);
    }
}

TEST(GoogleDriveListing, PagesQuotaAndErrors)
{
    // The trashed member is dropped from the page, which still parses and keeps its page token.
    auto page = GoogleDriveListing::filePage(
        R"({"kind":"drive#fileList","nextPageToken":"p2","items":[
            {"id":"1","title":"a","downloadUrl":"https://c/1"},
            {"id":"2","title":"b","downloadUrl":"https://c/2","labels":{"trashed":true}}]})");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->items.size(), 1u);
    EXPECT_EQ(page->nextPageToken, "p2");
    // Text that is not JSON, and "items" that is not an array, both fail the page.
    EXPECT_FALSE(GoogleDriveListing::filePage("<html>"));
    EXPECT_FALSE(GoogleDriveListing::filePage(R"({"items":{}})"));

    // The service sends the figures as decimal strings; they are read back as numbers.
    auto quota = GoogleDriveListing::about(R"({"quotaBytesTotal":"900","quotaBytesUsed":"250"})");
    ASSERT_TRUE(quota);
    EXPECT_EQ(quota->total, 900);
    EXPECT_EQ(quota->used, 250);
    // An answer without figures is a quota the service does not report, not a failure.
    auto unreported = GoogleDriveListing::about(R"({"kind":"drive#about","quotaBytesTotal":"lots"})");
    ASSERT_TRUE(unreported);
    EXPECT_FALSE(unreported->total);
    EXPECT_FALSE(unreported->used);
    // Text that is not JSON, or JSON that is not an object, is a failure rather than an unreported
    // quota.
    EXPECT_FALSE(GoogleDriveListing::about("<html>"));
    EXPECT_FALSE(GoogleDriveListing::about("[]"));

    struct Case {
        std::string body, reason;
    };
    // A Drive error yields the reason in its errors entry, and an OAuth error yields the value of
    // "error". Text that is not JSON yields an empty reason.
    const Case errors[] = {
        {R"({"error":{"errors":[{"domain":"global","reason":"authError"}],"code":401}})", "authError"},
        {R"({"error":{"errors":[{"domain":"usageLimits","reason":"rateLimitExceeded"}],"code":403}})",
         "rateLimitExceeded"},
        {R"({"error":{"errors":[{"reason":"notFound"}],"code":404}})", "notFound"},
        {R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", "invalid_grant"},
        {"Service Unavailable", ""},
    };
    for (auto& c : errors) EXPECT_EQ(GoogleDriveListing::errorReason(c.body), c.reason) << c.body;
}

// A member of another type than the service's makes the whole page an answer of the wrong shape (the
// listing fails), not a reason to end the application; the one resource alone is not listed.
TEST(GoogleDriveListing, MembersOfTheWrongTypeFailThePage)
{
    // Wraps resources in a file list that has no page token.
    auto page = [](const std::string& items) { return R"({"kind":"drive#fileList","items":[)" + items + "]}"; };
    const std::string good = R"({"id":"1","title":"a","downloadUrl":"https://c/1"})";
    // Each resource has one member of the wrong type: trashed or labels as text, a numeric id or
    // title, downloadUrl or exportLinks as an array, mimeType as a boolean, or an export link as a
    // number. The last is not an object at all.
    const std::string resources[] = {
        R"({"id":"2","title":"b","downloadUrl":"https://c/2","labels":{"trashed":"no"}})",
        R"({"id":"2","title":"b","downloadUrl":"https://c/2","labels":"trashed"})",
        R"({"id":2,"title":"b","downloadUrl":"https://c/2"})",
        R"({"id":"2","title":5,"downloadUrl":"https://c/2"})",
        R"({"id":"2","title":"b","downloadUrl":["https://c/2"]})",
        R"({"id":"2","title":"b","mimeType":true,"downloadUrl":"https://c/2"})",
        R"({"id":"2","title":"b","mimeType":"application/vnd.google-apps.document","exportLinks":["https://e"]})",
        R"({"id":"2","title":"b","mimeType":"application/pdf","exportLinks":{"application/pdf":1}})",
        R"("just text")",
    };
    for (const auto& resource : resources) {
        SCOPED_TRACE(resource);
        // The good item placed before the bad one does not save the page.
        EXPECT_FALSE(GoogleDriveListing::filePage(page(good + "," + resource)));
        EXPECT_FALSE(GoogleDriveListing::item(resource));
    }
    // A numeric nextPageToken fails even an otherwise empty page.
    EXPECT_FALSE(GoogleDriveListing::filePage(R"({"items":[],"nextPageToken":7})"));
    // Item "3", which has no download URL, is left out without failing the page, since its
    // trashed:false has the expected type.
    auto fine = GoogleDriveListing::filePage(page(good + R"(,{"id":"3","title":"c","labels":{"trashed":false}})"));
    ASSERT_TRUE(fine) << "members that are absent, or of their own type, keep the page";
    EXPECT_EQ(fine->items.size(), 1u);
}

} // namespace
