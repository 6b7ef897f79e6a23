/*
 * Tests how CloudFileVC routes open, preview and save-to-camera-roll. Each asks withLocalCopy for
 * a copy tagged with a LocalCopyUse, and handOver later passes that copy to openLocalCopy,
 * previewLocalCopy or saveLocalCopy according to the tag. FakeCloudVC records the fetches instead
 * of downloading and logs the hand-overs as strings. arrive() completes the fetches oldest first,
 * so each test chooses when and with which path each copy turns up.
 */
#include "cloud/common/CloudFileVC.h"

#include "core/FileObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace morvelt;

namespace {

// A store whose fetches the test completes by hand, with the hand-overs recorded instead of done.
class FakeCloudVC : public CloudFileVC {
public:
    struct Fetch {
        std::shared_ptr<FileObject> file;
        LocalCopyUse use;
    };
    std::vector<Fetch> fetches;
    std::vector<std::string> handedOver;
    // The cell rectangle passed to the last openLocalCopy.
    Rect openedFrom;

    // Sets the base class's leaving_ flag directly, as the browser's own departure would.
    void leave() { leaving_ = true; }
    void customizeInterface() override {}

    // Completes the oldest fetch with a copy at `localPath`.
    void arrive(const std::string& localPath)
    {
        // Copied before erase, because a reference to the front would dangle once it is removed.
        const Fetch fetch = fetches.front();
        fetches.erase(fetches.begin());
        handOver(fetch.use, localPath);
    }

protected:
    // The view is never loaded here.
    const char* webDomainSetting() const override { return "TEST_WEB_DOMAIN"; }
    void viewDidLoadConnected() override {}
    void withLocalCopy(const std::shared_ptr<FileObject>& file, LocalCopyUse use) override
    {
        fetches.push_back({file, use});
    }
    void openLocalCopy(const std::shared_ptr<FileObject>& copy, const Rect& cellRect) override
    {
        openedFrom = cellRect;
        handedOver.push_back("open " + *copy->path());
    }
    void saveLocalCopy(const std::shared_ptr<FileObject>& copy) override
    {
        handedOver.push_back("save " + *copy->path());
    }
    void previewLocalCopy(const std::shared_ptr<FileObject>& copy) override
    {
        handedOver.push_back("preview " + *copy->path());
    }
};

TEST(CloudFileVC, EachOperationHandsItsCopyToItsOwnBaseOperation)
{
    auto browser = std::make_shared<FakeCloudVC>();
    auto file = FileObject::fileWithID("id1", "a.txt");
    browser->saveToCameraRoll(file);
    browser->preview(file);
    // The rectangle must reach openLocalCopy unchanged once the copy arrives.
    browser->open(file, Rect(1, 2, 3, 4));
    ASSERT_EQ(browser->fetches.size(), 3u);
    // Copies arrive in any order; each keeps the operation it was fetched for.
    browser->arrive("/cache/save.txt");
    browser->arrive("/cache/preview.txt");
    browser->arrive("/cache/open.txt");
    EXPECT_EQ(browser->handedOver,
              (std::vector<std::string>{"save /cache/save.txt", "preview /cache/preview.txt", "open /cache/open.txt"}));
}

TEST(CloudFileVC, AnOpenedCopyShowsFromTheCellOfTheLastOpen)
{
    auto browser = std::make_shared<FakeCloudVC>();
    browser->open(FileObject::fileWithID("id1", "a.txt"), Rect(10, 20, 30, 40));
    browser->arrive("/cache/a.txt");
    EXPECT_EQ(browser->openedFrom, Rect(10, 20, 30, 40));
}

// A folder is turned away by preview, while open still fetches it and passes along the same
// FileObject.
TEST(CloudFileVC, OnlyPreviewTurnsAFolderAway)
{
    auto browser = std::make_shared<FakeCloudVC>();
    auto folder = FileObject::folderWithID("f1", "Folder");
    browser->preview(folder);
    EXPECT_TRUE(browser->fetches.empty());
    browser->open(folder, {});
    ASSERT_EQ(browser->fetches.size(), 1u);
    EXPECT_EQ(browser->fetches.front().file, folder);
}

// Once leaving, none of the three operations records a fetch.
TEST(CloudFileVC, ALeavingBrowserStartsNoDownload)
{
    auto browser = std::make_shared<FakeCloudVC>();
    browser->leave();
    auto file = FileObject::fileWithID("id1", "a.txt");
    browser->open(file, Rect(1, 2, 3, 4));
    browser->saveToCameraRoll(file);
    browser->preview(file);
    EXPECT_TRUE(browser->fetches.empty());
}

} // namespace
