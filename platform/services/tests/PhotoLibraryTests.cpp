#include "platform/services/PhotoLibrary.h"
#include "platform/services/tests/PictureFiles.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/foundation/tests/TempFolder.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

class PhotoLibraryTest : public ::testing::Test {
protected:
    TempFolder tmp;
    std::shared_ptr<const Container> previous = Container::current();
    ScopedEnv library{"MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", tmp / "library"};
    void SetUp() override { Container::setCurrent(*Container::open(tmp / "home")); }
    void TearDown() override { Container::setCurrent(previous); }

    std::vector<std::string> files()
    {
        auto names = FileManager::contentsOfDirectory(tmp / "library");
        std::vector<std::string> out = names ? *names : std::vector<std::string>{};
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace

// An opaque picture is stored as JPEG, one with transparency as PNG; each save makes a new file (the
// library folder is made when missing) and the stored picture decodes to the same size.
TEST_F(PhotoLibraryTest, SavesNewFilesAsJpegOrPngByTransparency)
{
    auto opaque = halvesPicture(40, 20);
    auto clear = Bitmap::create(10, 30); // transparent
    const struct {
        std::shared_ptr<Bitmap> picture;
        const char* extension;
        const char* magic;
    } cases[] = {{opaque, ".jpg", "\xFF\xD8\xFF"}, {clear, ".png", "\x89PNG"}, {opaque, ".jpg", "\xFF\xD8\xFF"}};
    std::vector<std::string> saved;
    for (const auto& c : cases) {
        auto path = PhotoLibrary::saveImage(*c.picture);
        ASSERT_TRUE(path) << path.error().message;
        EXPECT_EQ(tmp / "library", Path::stringByDeletingLastPathComponent(*path));
        EXPECT_EQ(c.extension, "." + Path::pathExtension(*path));
        auto bytes = FileManager::readFile(*path);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(0u, bytes->rfind(c.magic, 0));
        auto back = Bitmap::decodeFile(*path);
        ASSERT_TRUE(back);
        EXPECT_EQ(c.picture->size(), back->size());
        saved.push_back(*path);
    }
    // Two saves within one second never share a file.
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved.end(), std::adjacent_find(saved.begin(), saved.end()));
    EXPECT_EQ(3u, files().size());
    EXPECT_FALSE(PhotoLibrary::hasTransparency(*opaque));
    EXPECT_TRUE(PhotoLibrary::hasTransparency(*clear));
}

// The asynchronous save hands its answer to the main queue; a save into a library that cannot be made
// fails there too and leaves nothing.
TEST_F(PhotoLibraryTest, CompletionRunsOnTheMainQueue)
{
    Driver driver;
    std::vector<std::string> answers;
    const auto mainThread = std::this_thread::get_id();
    auto record = [&](Result<std::string> saved) {
        EXPECT_EQ(mainThread, std::this_thread::get_id());
        answers.push_back(saved ? "saved" : "failed");
    };
    PhotoLibrary::writeImageToSavedPhotosAlbum(halvesPicture(8, 8), record);
    PhotoLibrary::writeImageToSavedPhotosAlbum(nullptr, record);
    waitForGlobalQueues();
    EXPECT_TRUE(answers.empty()); // not before the main queue runs
    driver.layout();
    std::sort(answers.begin(), answers.end()); // the two saves run side by side
    EXPECT_EQ((std::vector<std::string>{"failed", "saved"}), answers);
    EXPECT_EQ(1u, files().size());

    ScopedEnv blocked{"MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", tmp / "file/library"};
    writeBytes(tmp / "file", "a file where a folder should be");
    auto failed = PhotoLibrary::saveImage(*halvesPicture(8, 8));
    EXPECT_FALSE(failed);
    EXPECT_EQ("a file where a folder should be", *FileManager::readFile(tmp / "file"));
}
