/*
 * Tests how FileVC lists a folder: duplicate and numbered names, exact-name lookup, size text,
 * file icons, the loading overlay, the empty-folder layout on each idiom, and pull to refresh.
 * Stores come from storeListing, which puts files into the single folder "/r". Building a
 * BrowserEnvironment lists the store once, so listings starts at 1, and each later reloadFiles or
 * refresh lists it again and rebuilds the table, the empty view and the free-space label from the
 * current tree and flags.
 */
#include "browser/tests/BrowserTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RefreshControl.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// A store showing one folder with the given names (all files).
std::shared_ptr<FakeStore> storeListing(const std::vector<std::string>& names)
{
    // Each name becomes a plain entry in "/r"; an empty list gives an empty folder.
    auto store = FakeStore::create("/r");
    for (const auto& name : names) store->tree["/r"].push_back({name});
    return store;
}

std::string frameOf(const std::shared_ptr<View>& view)
{
    // Frames print as "{x,y,w,h}"; a missing view prints as "none".
    return view ? str(view->frame()) : "none";
}

} // namespace

TEST(FileVCListing, DuplicateNameTakesTheFirstFreeNumber)
{
    struct Case {
        std::vector<std::string> listed;
        std::string name;
        bool copy;
        std::string expected;
    };
    // x1to99 takes "x 1.pdf" to "x 99.pdf", so the first free number is 100; copies1to99 adds the
    // unnumbered copy as well, so the copy must also be numbered 100.
    std::vector<std::string> x1to99;
    for (int i = 1; i <= 99; ++i) x1to99.push_back("x " + std::to_string(i) + ".pdf");
    std::vector<std::string> copies1to99 = {"Copy of File a.txt"};
    for (int i = 1; i <= 99; ++i) copies1to99.push_back("Copy of File a " + std::to_string(i) + ".txt");
    // Plain duplicates always get a number, even when the name itself is free ("a.tar.gz" in an
    // empty folder gives "a.tar 1.gz"); copies first try the "Copy of File " prefix and only
    // number it when that name is taken.
    const Case cases[] = {
        {{"a.txt", "a 1.txt"}, "a.txt", false, "a 2.txt"},
        {{"notes"}, "notes", false, "notes 1"},
        {{"New Folder"}, "New Folder", false, "New Folder 1"},
        {{"a.txt"}, "a.txt", true, "Copy of File a.txt"},
        {{"a.txt", "Copy of File a.txt"}, "a.txt", true, "Copy of File a 1.txt"},
        // Copy twice: a copy of the copy gets its own prefix.
        {{"Copy of File a.txt"}, "Copy of File a.txt", true, "Copy of File Copy of File a.txt"},
        {{"a.txt", "Copy of File a.txt", "Copy of File a 1.txt"}, "a.txt", true, "Copy of File a 2.txt"},
        // After 99 it goes on counting instead of answering a taken name.
        {x1to99, "x.pdf", false, "x 100.pdf"},
        {copies1to99, "a.txt", true, "Copy of File a 100.txt"},
        // Case matters: "A 1.txt" is free beside "a 1.txt".
        {{"a 1.txt"}, "A.txt", false, "A 1.txt"},
        {{"A 1.txt"}, "a.txt", false, "a 1.txt"},
        // Only the last extension is kept after the number; a leading dot is no extension.
        {{}, "a.tar.gz", false, "a.tar 1.gz"},
        {{}, ".profile", false, ".profile 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.copy ? " copy" : "") + " -> " + c.expected);
        BrowserEnvironment env(Driver::pad(), storeListing(c.listed));
        EXPECT_EQ(c.expected, env.store->duplicateName(c.name, c.copy));
    }
}

// A name is taken only on an exact, case-sensitive match with nothing trimmed or completed.
TEST(FileVCListing, NameTakenOnlyWhenListedExactly)
{
    BrowserEnvironment env(Driver::pad(), storeListing({"a.txt", "b"}));
    EXPECT_TRUE(env.store->isFileNameInCurrentFolder("a.txt"));
    EXPECT_FALSE(env.store->isFileNameInCurrentFolder("A.txt"));
    EXPECT_FALSE(env.store->isFileNameInCurrentFolder("a.tx"));
    EXPECT_FALSE(env.store->isFileNameInCurrentFolder("b "));
    // While a store is still loading nothing counts as taken.
    env.store->stillLoading = true;
    // With stillLoading set, the reload produces an empty listing, so the name that was listed
    // before no longer counts.
    env.store->reloadFiles();
    EXPECT_FALSE(env.store->isFileNameInCurrentFolder("a.txt"));
}

TEST(FileVCListing, SizeText)
{
    // Each unit starts at 1023 of the one below: 1022 MB plus 1023 KB is 1047551 whole KB, one
    // short of 1023 × 1024, so it stays in MB as 1022.999, printed "1023.00 MB".
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1022, "1022 bytes"},
        {1023, "0.00 KB"}, // the thresholds are 1023, and KB counts whole kilobytes
        {1024, "1.00 KB"},
        {2047, "1.00 KB"},
        {1022 * 1024 + 1023, "1022.00 KB"},
        {1023 * 1024, "1.00 MB"}, // 1023 KB / 1024
        {int64_t(1536) * 1024, "1.50 MB"},
        {int64_t(1022) * 1024 * 1024 + 1023 * 1024, "1023.00 MB"}, // just below the threshold, rounded
        {int64_t(1023) * 1024 * 1024, "1.00 GB"},
        {int64_t(1536) * 1024 * 1024, "1.50 GB"},
        {int64_t(5000) * 1024 * 1024 * 1024, "5000.00 GB"},
        {-1, "-1 bytes"},
        {-5000, "-5000 bytes"},
    };
    // Negative sizes stay in bytes, and GB is the largest unit, so 5000 GB is not scaled any
    // further.
    for (const auto& [size, text] : cases) EXPECT_EQ(text, FileVC::stringFromFileSize(size)) << size;
}

TEST(FileVCListing, StoreStillLoadingKeepsTheOverlayUntilItCallsAgain)
{
    auto store = storeListing({"a.txt", "b.pdf", "c"});
    store->stillLoading = true;
    store->freeBytes = int64_t(1536) * 1024 * 1024;
    BrowserEnvironment env(Driver::pad(), store);
    // The environment's own listing is the first call, and it must show the overlay, no rows and
    // an empty free-space label.
    EXPECT_EQ(1, store->listings);
    EXPECT_TRUE(env.hud->isShowing());
    EXPECT_EQ("Loading", env.hud->labelText());
    EXPECT_EQ("(none)", store->listed());
    EXPECT_EQ(0, store->tableView()->numberOfRowsInSection(0));
    EXPECT_EQ("", store->freeSpaceLabel()->text());
    env.driver.advance(5);
    EXPECT_TRUE(env.hud->isShowing()); // no time-out

    // The data are there: the store calls again and the second answer fills the table.
    store->stillLoading = false;
    // The second listing with stillLoading cleared fills three rows, hides the overlay and shows
    // 1536 MiB as "Free: 1.50 GB".
    store->reloadFiles();
    EXPECT_EQ(2, store->listings);
    EXPECT_FALSE(env.hud->isShowing());
    EXPECT_EQ("a.txt b.pdf c", store->listed());
    ASSERT_EQ(3, store->tableView()->numberOfRowsInSection(0));
    EXPECT_FALSE(store->tableView()->isHidden());
    EXPECT_EQ("Free: 1.50 GB", store->freeSpaceLabel()->text());
    env.driver.layout();
    // Row 1 is b.pdf, so its cell must carry the pdf icon picked by extension.
    auto cell = std::dynamic_pointer_cast<FileCell>(store->tableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ("b.pdf", cell->fileLabel()->text());
    EXPECT_EQ("pdfIcon", cell->icon()->image()->name());
}

TEST(FileVCListing, IconsByExtension)
{
    // Extensions compare without regard to case, only the text after the last dot counts, and a
    // name whose only dot leads has no extension.
    const std::pair<const char*, const char*> cases[] = {
        {"a.pdf", "pdfIcon"},
        {"B.PDF", "pdfIcon"},
        {"archive.tar.zip", "zipIcon"},
        {"noext", "defaultIcon"},
        {"a.unknownext", "defaultIcon"},
        {".zip", "defaultIcon"},
        {"a.../x", "defaultIcon"},
        {"a..", "defaultIcon"},
        // The images of folders, stores and screens are no file-type icons.
        {"Taxes.folder", "defaultIcon"},
        {"Taxes.FOLDER", "defaultIcon"},
        {"x.dropbox", "defaultIcon"},
        {"x.boxnet", "defaultIcon"},
        {"x.yandex", "defaultIcon"},
        {"x.google", "defaultIcon"},
        {"x.photo", "defaultIcon"},
        {"x.image", "defaultIcon"},
        {"x.default", "defaultIcon"},
    };
    for (const auto& [name, icon] : cases) {
        FileObject file;
        file.setDisplayName(name);
        EXPECT_EQ(icon, FileVC::iconForFile(file)->name()) << name;
    }
    // Every file type listed has its picture among the images.
    for (const std::string& extension : FileVC::fileTypeIconExtensions()) {
        FileObject file;
        file.setDisplayName("a." + extension);
        EXPECT_EQ(extension + "Icon", FileVC::iconForFile(file)->name()) << extension;
    }
}

TEST(FileVCListing, EmptyFolderLayoutPerIdiom)
{
    struct Case {
        DriverOptions options;
        const char* table;
        const char* picture;
        const char* nameLabel;
        const char* message;
        const char* buttons;
        const char* buttonSize;
        const char* freeSpace;
    };
    // The picture is centred in the table width: (724 − 200) / 2 = 262 on pad and (276 − 100) / 2
    // = 88 on phone. Three buttons with two 5-point gaps give 3 × 66 + 10 = 208 and 3 × 44 + 10 =
    // 142, centred at 258 and 67. The free-space label starts where the table ends: 49 + 906 = 955
    // and 49 + 362 = 411.
    const Case cases[] = {
        {Driver::pad(), "{44,49,724,906}", "{262,200,200,200}", "{10,0,180,200}", "{0,450,724,30}",
         "{258,525.3,208,66}", "{0,0,66,66} {71,0,66,66} {142,0,66,66}", "{44,955,724,44}"},
        {Driver::phone(), "{44,49,276,362}", "{88,72.4,100,100}", "{10,0,80,100}", "{0,241.333,276,30}",
         "{67,289.433,142,44}", "{0,0,44,44} {49,0,44,44} {98,0,44,44}", "{44,411,276,44}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        auto store = storeListing({});
        // 2047 bytes make one whole kilobyte, shown as "Free: 1.00 KB".
        store->freeBytes = 2047;
        BrowserEnvironment env(c.options, store);
        auto empty = store->emptyFolderView();
        ASSERT_TRUE(empty);
        EXPECT_TRUE(store->tableView()->isHidden());
        EXPECT_TRUE(env.driver.isOnScreen(*empty));
        EXPECT_EQ(c.table, frameOf(store->tableView()));
        EXPECT_EQ(c.table, frameOf(empty));

        auto label = store->emptyFolderLabel();
        ASSERT_TRUE(label);
        // The label shows the folder's own name, "r" for the root "/r".
        EXPECT_EQ("r", label->text());
        auto picture = label->superview();
        EXPECT_EQ("folderBgImage.png", std::dynamic_pointer_cast<ImageView>(picture)->image()->name());
        EXPECT_EQ(c.picture, frameOf(picture));
        EXPECT_EQ(c.nameLabel, frameOf(label));

        auto message = env.driver.findByText("No files. Add new");
        ASSERT_TRUE(message);
        EXPECT_EQ(c.message, frameOf(message));
        EXPECT_EQ(empty, message->superview());

        auto buttons = store->addFilesBtnsView();
        ASSERT_TRUE(buttons);
        EXPECT_EQ(empty, buttons->superview());
        EXPECT_EQ(c.buttons, frameOf(buttons));
        std::string sizes;
        // Button frames are relative to the buttons view, so they show the sizes and the 5-point
        // gaps.
        for (auto& b : buttons->subviews()) sizes += (sizes.empty() ? "" : " ") + str(b->frame());
        EXPECT_EQ(c.buttonSize, sizes);
        EXPECT_EQ("txtIcon.png",
                  std::dynamic_pointer_cast<Button>(buttons->subviews()[0])->image(ControlState::Normal)->name());

        // The free space still shows under the empty view.
        EXPECT_EQ(c.freeSpace, frameOf(store->freeSpaceLabel()));
        EXPECT_EQ("Free: 1.00 KB", store->freeSpaceLabel()->text());

        // A second empty listing rebuilds the view and moves the same buttons into it; a filled one
        // hides it again.
        store->reloadFiles();
        // The old empty view is taken out of the hierarchy and replaced, while the same buttons
        // object moves into the new one.
        EXPECT_NE(empty, store->emptyFolderView());
        EXPECT_FALSE(empty->superview());
        EXPECT_EQ(buttons, store->addFilesBtnsView());
        EXPECT_EQ(store->emptyFolderView(), buttons->superview());
        store->tree["/r"].push_back({"a.txt"});
        store->reloadFiles();
        EXPECT_TRUE(store->emptyFolderView()->isHidden());
        EXPECT_FALSE(store->tableView()->isHidden());
    }
}

TEST(FileVCListing, PullToRefreshEndsTheIndicatorAndListsUnderLoading)
{
    auto store = storeListing({"a.txt", "b.txt"});
    BrowserEnvironment env(Driver::pad(), store);
    auto refresh = env.driver.find<RefreshControl>();
    ASSERT_TRUE(refresh);
    EXPECT_EQ(store->tableView(), refresh->superview());
    ASSERT_EQ(1, store->listings);

    store->stillLoading = true; // so that the overlay stays up and can be seen
    // A 300-point downward drag on the list triggers the refresh control and a second listing.
    env.driver.drag({300, 100}, {300, 400});
    env.driver.advance(1);
    EXPECT_EQ(2, store->listings);
    EXPECT_FALSE(refresh->isRefreshing());
    EXPECT_TRUE(env.hud->isShowing());
    EXPECT_EQ("Loading", env.hud->labelText());
}

TEST(FileVCListing, NextNumberedNameGoesOnFromAnyName)
{
    // A trailing " N" is read as a counter and raised by one: "x 007" gives "x 8" and "New Folder
    // 9" gives "New Folder 10". A suffix that is not all digits, or is too long, gets " 1"
    // appended before the last extension instead, and a trailing space is kept, giving two spaces
    // before the 1.
    const std::pair<const char*, const char*> cases[] = {
        {"text.txt", "text 1.txt"},     {"text 1.txt", "text 2.txt"},
        {"New Folder", "New Folder 1"}, {"New Folder 9", "New Folder 10"},
        {"a.tar.gz", "a.tar 1.gz"},     {".profile", ".profile 1"},
        {"v 2a.txt", "v 2a 1.txt"},     {"x 007", "x 8"},
        {"trailing ", "trailing  1"},   {"n 99999999999.txt", "n 99999999999 1.txt"}, // too long to be a counter
    };
    for (const auto& [name, next] : cases) EXPECT_EQ(next, FileVC::nextNumberedName(name)) << name;
}
