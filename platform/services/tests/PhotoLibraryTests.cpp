/*
 * Exercises PhotoLibrary and PhotoAsset against a temporary folder that an environment setting
 * names as the library. Covered are which files are listed and how much of each is read,
 * thumbnails and full pictures, order, group enumeration, saves, change watching, caching and
 * decoder priority. The fixture points the setting at the folder, resets the main run loop and
 * makes the folder before each test. After each test it waits for the global queues and drains the
 * main run loop, so queued work and its callbacks finish inside the test that started them. Helper
 * builders make valid, damaged and oversized pictures, and asynchronous answers are awaited with
 * RunLoop::main().runUntil.
 */
#include "platform/services/PhotoLibrary.h"
#include "platform/services/tests/FailingAllocations.h"
#include "platform/services/tests/PictureFiles.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/foundation/tests/TempFolder.h"
#include "platform/foundation/tests/ThreadReads.h"
#include "platform/foundation/Path.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/graphics/tests/HostilePictures.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

class PhotoLibraryTest : public ::testing::Test {
protected:
    TempFolder tmp;
    std::string folder = tmp / "library";
    // Declared after `folder`, so it is built from the finished path. The library calls that take
    // no folder use this setting, which is how they reach the temporary folder.
    ScopedEnv library{"MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", folder};
    void SetUp() override
    {
        RunLoop::main().resetForTesting();
        ASSERT_TRUE(FileManager::createFolder(folder));
    }
    void TearDown() override
    {
        // Waiting for the global queues first lets decodes and saves finish and post their
        // answers. The drain then runs those answers while the test's captured locals still exist.
        waitForGlobalQueues();
        RunLoop::main().drain();
    }
    std::string names()
    {
        auto assets = PhotoLibrary::listAssets(folder);
        std::string text;
        // Joins the listed identities with single spaces in listing order, e.g. "c.jpg b.jpg
        // d.jpg".
        for (const auto& asset : *assets) text += (text.empty() ? "" : " ") + asset->identity();
        return text;
    }
    std::vector<std::string> files()
    {
        auto names = FileManager::contentsOfDirectory(folder);
        // An unreadable folder gives an empty vector rather than a failure, and sorting makes the
        // result independent of directory order.
        std::vector<std::string> out = names ? *names : std::vector<std::string>{};
        std::sort(out.begin(), out.end());
        return out;
    }
    void setTime(const std::string& name, time_t seconds)
    {
        // Sets both access and modification time to `seconds`. AT_SYMLINK_NOFOLLOW gives a symlink
        // its own times rather than its target's.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(0, ::utimensat(AT_FDCWD, (folder + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW));
    }
};

// `jpeg` with its JFIF segment's length replaced.
std::string withApp0Length(std::string jpeg, uint16_t length)
{
    // The APP0 marker must follow the two start-of-image bytes, which puts its big-endian length
    // at bytes 4 and 5.
    EXPECT_EQ(std::string("\xFF\xE0", 2), jpeg.substr(2, 2));
    jpeg[4] = char(length >> 8);
    jpeg[5] = char(length & 0xFF);
    return jpeg;
}

} // namespace

// What is listed as a photo and what gives a thumbnail.
TEST_F(PhotoLibraryTest, ListsRegularDecodablePicturesOnly)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        bool listed;
        bool thumbnail;
    };
    // Both encodings are made once and shared by the cases. The 200 x 150 one is long enough that
    // a cut at two thirds falls inside its picture data.
    const std::string jpeg = halvesPicture(40, 30)->jpegData(0.9).value();
    const std::string bigger = halvesPicture(200, 150)->jpegData(0.9).value();
    // Each case names a file, says how to make it, and says whether listing should include it and
    // whether a thumbnail should come from it. The FIFO and the link to /dev/zero are not regular
    // files and must never be listed, and opening a FIFO for reading would wait for a writer.
    const Case cases[] = {
        {"a.jpg", [&](const std::string& p) { writeBytes(p, jpeg); }, true, true},
        {"b.jpg", [&](const std::string& p) { writeBytes(p, halvesPicture(30, 30)->pngData().value()); }, true, true},
        {"c.png", [&](const std::string& p) { writeBytes(p, "just some text, not a picture at all"); }, false, false},
        {".hidden.jpg", [&](const std::string& p) { writeBytes(p, jpeg); }, false, false},
        {"sub",
         [&](const std::string& p) {
             // The folder must not be listed itself, even though it holds a decodable picture.
             ASSERT_TRUE(FileManager::createFolder(p));
             writeBytes(p + "/inner.jpg", jpeg);
         },
         false, false},
        {"p.jpg", [&](const std::string& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0600)); }, false, false},
        {"zero.jpg", [&](const std::string& p) { ASSERT_EQ(0, ::symlink("/dev/zero", p.c_str())); }, false, false},
        // Cut inside its header: no size, no photo.
        {"damaged.jpg", [&](const std::string& p) { writeBytes(p, jpeg.substr(0, jpeg.size() / 3)); }, false, false},
        // Cut inside its picture data: the header lists it, the decoder shows what arrived.
        {"cut.jpg", [&](const std::string& p) { writeBytes(p, bigger.substr(0, bigger.size() * 2 / 3)); }, true, true},
        {"huge.png", [&](const std::string& p) { writeBytes(p, pngDeclaring(16000)); }, false, false},
        {"turned.jpg", [&](const std::string& p) { writeBytes(p, jpegTurnedByExif(*halvesPicture(40, 20))); }, true,
         true},
        // A damaged JFIF segment: libjpeg takes a length below 2 as an empty segment and skips the bytes
        // up to the next marker, as it does after a length that falls short; the picture decodes whole.
        {"app0-length-0.jpg", [&](const std::string& p) { writeBytes(p, withApp0Length(jpeg, 0)); }, true, true},
        {"app0-length-1.jpg", [&](const std::string& p) { writeBytes(p, withApp0Length(jpeg, 1)); }, true, true},
        {"app0-short.jpg", [&](const std::string& p) { writeBytes(p, withApp0Length(jpeg, 9)); }, true, true},
        {"a.bmp", [&](const std::string& p) { writeBytes(p, bmpPicture(30, 20)); }, true, true},
        // 100 bytes claiming 6 x 8,388,612 pixels: the file cannot hold them.
        {"claims.bmp", [&](const std::string& p) { writeBytes(p, bmpClaiming(6, 8388612, 100)); }, false, false},
    };
    // Every file is made before listing, so all cases are checked against one listing of the whole
    // folder.
    for (const auto& c : cases) c.make(folder + "/" + c.name);

    auto assets = PhotoLibrary::listAssets(folder);
    ASSERT_TRUE(assets);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto found =
            std::find_if(assets->begin(), assets->end(), [&](const auto& a) { return a->identity() == c.name; });
        // Listing and thumbnail are checked apart, since the cases state each outcome on its own.
        ASSERT_EQ(c.listed, found != assets->end());
        if (!c.listed) continue;
        auto thumbnail = PhotoLibrary::makeThumbnail(**found);
        EXPECT_EQ(c.thumbnail, thumbnail != nullptr);
        if (thumbnail) {
            // Every thumbnail is a 104-pixel square whatever the source's shape. Pixel (1, 50)
            // lies in the left border halfway down, so its alpha must be 0.
            EXPECT_EQ(104, thumbnail->width());
            EXPECT_EQ(104, thumbnail->height());
            EXPECT_EQ(0, thumbnail->pixel(1, 50).a) << "the 2-pixel border is transparent";
        }
    }
}

// A 16,000-pixel square PNG with 128 KiB of image data after its header, as deflate's stored blocks.
std::string hugePngWithData()
{
    // A zlib header followed by two stored deflate blocks of 65535 zero bytes each. Each block's
    // first byte carries the final flag, and LEN and its ones' complement NLEN follow, both
    // little-endian.
    std::string deflate = "\x78\x01";
    for (int block = 0; block < 2; ++block) {
        const uint16_t size = 65535;
        deflate += char(block == 1 ? 1 : 0); // the last block is final
        deflate += {char(size & 0xff), char(size >> 8), char(~size & 0xff), char((~size >> 8) & 0xff)};
        deflate += std::string(size, '\0');
    }
    // IHDR holds 16000 x 16000, bit depth 8, colour type 2 (RGB), then default compression, filter
    // and interlace. No IEND follows, because only the size of what comes after the header
    // matters.
    const std::string ihdr = bigEndian(16000) + bigEndian(16000) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", deflate);
}

// Listing reads each file's header fields and nothing more: a camera's EXIF segment and a PNG's text
// chunks are skipped, and a picture beyond the budget is refused from its header, its data never read.
// An exception while a thumbnail or the full picture is made (here: memory running out as the file is
// read) gives none and a log line naming the photo, as an undecodable file does; it never leaves the call.
TEST_F(PhotoLibraryTest, AnExceptionInAThumbnailGivesNoneAndALogLine)
{
    writeBytes(folder + "/a.jpg", halvesPicture(40, 30)->jpegData(0.9).value());
    auto assets = PhotoLibrary::listAssets(folder);
    ASSERT_TRUE(assets);
    ASSERT_EQ(1u, assets->size());
    std::vector<std::string> logged;
    // Captures each log line for counting, and the sink is cleared again right after the failing
    // scope.
    Log::setSink([&logged](const std::string& line) { logged.push_back(line); });
    std::shared_ptr<const Bitmap> thumbnail, picture;
    {
        // While `failing` lives, memory runs out as the file is read. Both calls read the file in
        // that window and must return null rather than throw.
        FailingAllocations failing(32 * 1024);
        thumbnail = PhotoLibrary::makeThumbnail(*assets->front());
        picture = assets->front()->fullResolutionImage();
    }
    Log::setSink({});
    EXPECT_FALSE(thumbnail);
    EXPECT_FALSE(picture);
    // Exactly two lines, one per failed call, and each must name the file.
    ASSERT_EQ(2u, logged.size());
    EXPECT_NE(std::string::npos, logged[0].find("a.jpg")) << logged[0];
    EXPECT_NE(std::string::npos, logged[1].find("a.jpg")) << logged[1];
    // Once allocations succeed again, both calls give pictures, so the failure is not remembered
    // for the asset.
    EXPECT_TRUE(PhotoLibrary::makeThumbnail(*assets->front()));
    EXPECT_TRUE(assets->front()->fullResolutionImage());
}

TEST_F(PhotoLibraryTest, ListingReadsOnlyTheHeaders)
{
    const std::string jpeg = halvesPicture(64, 48)->jpegData(0.9).value();
    const std::string png = halvesPicture(40, 30)->pngData().value();
    const std::string cameraJpeg = jpegWithExif(jpeg, 60000);
    const std::string textPng = pngWithText(png, 100000);
    std::string hugeJpeg = jpeg;
    // The SOF0 segment holds its length at +2 and precision at +4, then height at +5 and width at
    // +7, both big-endian.
    const size_t frame = hugeJpeg.find("\xFF\xC0");
    ASSERT_NE(std::string::npos, frame);
    // Writes height 16000 and width 16000 into the frame header and leaves the scan data as it
    // was, so only the header is oversized.
    hugeJpeg.replace(frame + 5, 4, bigEndian(16000 << 16 | 16000).substr(0, 4));
    struct Case {
        const char* name;
        std::string bytes;
        bool listed;
    };
    const Case cases[] = {
        {"camera.jpg", cameraJpeg, true},
        {"text.png", textPng, true},
        {"picture.bmp", bmpPicture(30, 20), true},
        {"topdown.bmp", bmpPicture(30, -20), true},
        {"huge.png", hugePngWithData(), false},
        {"huge.jpg", hugeJpeg, false},
        {"notes.jpg", std::string(200000, 'n'), false},
        {"zero-width.bmp", bmpPicture(0, 20), false},
    };
    // Each probe may read at most 2048 bytes. That includes the 60,000-byte EXIF segment, the
    // 100,000-byte text chunk and the 128 KiB of PNG data, all of which lie beyond the header
    // fields.
    constexpr uint64_t bound = 2048;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(folder + "/" + c.name, c.bytes);
        // The count covers only this thread's reads, so the bound holds for the reading that probe
        // does on the calling thread.
        const uint64_t before = bytesReadByThisThread();
        auto asset = PhotoAsset::probe(folder, c.name);
        const uint64_t read = bytesReadByThisThread() - before;
        EXPECT_EQ(c.listed, asset != nullptr);
        EXPECT_LE(read, bound);
        if (c.listed) {
            EXPECT_TRUE(PhotoLibrary::makeThumbnail(*asset)) << "what is listed decodes";
        }
    }
}

TEST_F(PhotoLibraryTest, FullPictureIsUprightAndBigHeadersAreNeverDecoded)
{
    // The 40 x 20 halves picture with EXIF orientation 6. Turned 90 degrees clockwise it becomes
    // 20 x 40, and its red left half ends up on top.
    writeBytes(folder + "/turned.jpg", jpegTurnedByExif(*halvesPicture(40, 20)));
    auto asset = PhotoAsset::probe(folder, "turned.jpg");
    ASSERT_TRUE(asset);
    auto full = asset->fullResolutionImage();
    ASSERT_TRUE(full);
    EXPECT_EQ(20, full->width());
    EXPECT_EQ(40, full->height());
    EXPECT_GT(full->pixel(10, 5).r, 0.8) << "the red half is on top once turned";
    EXPECT_GT(full->pixel(10, 35).b, 0.8);
    auto thumbnail = PhotoLibrary::makeThumbnail(*asset);
    ASSERT_TRUE(thumbnail);
    // In the 104 square the turned picture is red at row 20 in the top half and blue at row 84 in
    // the bottom half.
    EXPECT_GT(thumbnail->pixel(52, 20).r, 0.8) << "the thumbnail is upright too";
    EXPECT_GT(thumbnail->pixel(52, 84).b, 0.8);

    writeBytes(folder + "/huge.png", pngDeclaring(16000));
    ImageDecoder decoder;
    // The 16000-side header is refused, and the decoder reports both the size refusal and that no
    // pixels were ever allocated.
    EXPECT_FALSE(decodeRegularFile(folder + "/huge.png", decoder));
    EXPECT_TRUE(decoder.refusedForSize());
    EXPECT_FALSE(decoder.allocatedPixels());

    ::unlink((folder + "/turned.jpg").c_str());
    // The asset hands back no earlier decode: after the file is unlinked, asking again gives
    // nothing.
    EXPECT_FALSE(asset->fullResolutionImage()) << "a gone file gives no picture";
}

TEST_F(PhotoLibraryTest, TwelveMegapixelThumbnailDecodesAtAnEighth)
{
    auto picture = Bitmap::create(4000, 3000);
    writeBytes(folder + "/big.jpg", picture->jpegData(0.5).value());
    auto asset = PhotoAsset::probe(folder, "big.jpg");
    ASSERT_TRUE(asset);
    // A covering decoder may shrink while decoding. At an eighth, 4000 x 3000 becomes 500 x 375,
    // which are the bounds checked below.
    ImageDecoder decoder(ImageDecoder::Covering{PhotoLibrary::thumbnailSide});
    auto thumbnail = PhotoLibrary::makeThumbnail(*asset, decoder);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(104, thumbnail->width());
    EXPECT_LE(decoder.allocatedWidth(), 500);
    EXPECT_LE(decoder.allocatedHeight(), 375);
    // No fewer than 100 rows, which is 104 less a 2-pixel border on each side.
    EXPECT_GE(decoder.allocatedHeight(), 100);
}

TEST_F(PhotoLibraryTest, OrderIsModificationTimeThenName)
{
    const std::string jpeg = halvesPicture(8, 8)->jpegData(0.9).value();
    for (const char* name : {"c.jpg", "a.jpg", "b.jpg", "d.jpg"}) writeBytes(folder + "/" + name, jpeg);
    setTime("c.jpg", 1000);
    setTime("a.jpg", 3000);
    setTime("b.jpg", 2000);
    setTime("d.jpg", 2000);
    // Oldest modification time first. b.jpg and d.jpg share 2000 and fall back to name order.
    EXPECT_EQ("c.jpg b.jpg d.jpg a.jpg", names());
}

TEST_F(PhotoLibraryTest, MissingFolderIsEmptyAndAnUnreadableOneFails)
{
    ::rmdir(folder.c_str());
    // A missing folder lists as empty rather than failing, while a plain file at the folder's path
    // makes listing fail.
    EXPECT_EQ("", names());
    writeBytes(folder, "a file where the folder should be");
    EXPECT_FALSE(PhotoLibrary::listAssets(folder));

    std::string failure;
    bool closed = false;
    // On that unreadable folder, enumeration answers through the failure block only, and the
    // closing null group is never delivered.
    PhotoLibrary::shared().enumerateGroupsWithTypes(
        PhotoLibrary::GroupSavedPhotos, [&](const auto& group) { closed = !group; },
        [&](const std::string& e) { failure = e; });
    // Runs the main run loop until either block has answered or the limit of 10 passes.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !failure.empty() || closed; }, 10));
    EXPECT_FALSE(failure.empty());
    EXPECT_FALSE(closed);
}

TEST_F(PhotoLibraryTest, GroupsAndAssetsEndWithAClosingCall)
{
    writeBytes(folder + "/a.jpg", halvesPicture(8, 8)->jpegData(0.9).value());
    std::vector<std::string> calls;
    PhotoLibrary::shared().enumerateGroupsWithTypes(
        PhotoLibrary::GroupSavedPhotos,
        [&](const std::shared_ptr<PhotoAssetsGroup>& group) {
            // Both the group block and the asset block run on the main thread. A null group ends
            // the groups and a null asset ends one group's assets.
            EXPECT_TRUE(RunLoop::main().isMainThread());
            if (!group) {
                calls.push_back("end");
                return;
            }
            calls.push_back("group");
            group->enumerateAssetsUsingBlock(
                [&](const PhotoAssetRef& asset) { calls.push_back(asset ? asset->identity() : "none"); });
        },
        [&](const std::string&) { calls.push_back("failure"); });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !calls.empty() && calls.back() == "end"; }, 10));
    // So one photo gives exactly group, its name, the closing null asset, then the closing null
    // group.
    EXPECT_EQ((std::vector<std::string>{"group", "a.jpg", "none", "end"}), calls);
}

TEST_F(PhotoLibraryTest, SavesNeverReplaceAndTransparentPicturesStayPng)
{
    // A file already named photo.jpg must keep its content, so a save takes the next free numbered
    // name instead.
    writeBytes(folder + "/photo.jpg", "the user's own file");
    std::vector<std::string> saved;
    // Each save waits for its own answer before the next starts, so the numbered names come out in
    // call order.
    auto save = [&](std::shared_ptr<const Bitmap> picture, const std::string& stem) {
        PhotoLibrary::shared().writeImageToSavedPhotosAlbum(
            picture, stem, [&](const PhotoAssetRef& asset, const auto& error) {
                saved.push_back(asset ? asset->identity() : "error: " + error.value_or(""));
            });
        const size_t before = saved.size();
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return saved.size() > before; }, 10));
    };
    save(halvesPicture(20, 10), "photo");
    // A stem with a parent-directory step does not leave the folder: as the expected list shows,
    // it is saved as "photo 2.jpg".
    save(halvesPicture(20, 10), "../evil");
    // Bitmap::create gives a transparent picture, which is stored as PNG, and a null picture
    // answers with the error "no picture".
    save(Bitmap::create(10, 10), "clear");
    save(nullptr, "none");
    EXPECT_EQ((std::vector<std::string>{"photo 1.jpg", "photo 2.jpg", "clear.png", "error: no picture"}), saved);
    EXPECT_EQ("the user's own file", *FileManager::readFile(folder + "/photo.jpg"));
    auto back = Bitmap::decodeFile(folder + "/photo 1.jpg");
    ASSERT_TRUE(back);
    // Pixel (2, 5) lies in the red left half; after the JPEG round trip, red stays above 0.9 and
    // blue below 0.1.
    EXPECT_GT(back->pixel(2, 5).r, 0.9) << "quality 0.9 keeps the colours";
    EXPECT_LT(back->pixel(2, 5).b, 0.1);
    // Compares empty strings when no listed name contains ".save", and otherwise prints the
    // listing in the failure message.
    EXPECT_EQ("", names().find(".save") == std::string::npos ? "" : names()) << "no temporary is left";
}

TEST_F(PhotoLibraryTest, TenNewFilesGiveOneNotice)
{
    int notices = 0;
    auto observation = NotificationCenter::defaultCenter().observe(PhotoLibrary::ChangedNotification,
                                                                   [&](const Notification&) { ++notices; });
    // Changes are watched only while this handle lives.
    auto watch = PhotoLibrary::shared().watchChanges();
    const std::string jpeg = halvesPicture(8, 8)->jpegData(0.9).value();
    // Counts events from here on, since the shared counter may already hold events from earlier
    // tests.
    const size_t before = PhotoLibrary::shared().changeEventsSeen();
    for (int i = 0; i < 10; ++i) writeBytes(folder + "/n" + std::to_string(i) + ".jpg", jpeg);
    // Each file is created and closed after writing: twenty events, read in however many batches.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return PhotoLibrary::shared().changeEventsSeen() >= before + 20; }, 10));
    // Draining lets every event read so far reach the main run loop and arm the pending notice.
    RunLoop::main().drain();
    ASSERT_TRUE(PhotoLibrary::shared().changeNoticePending());
    // The notice waits changeCoalescing on the run loop's clock. Half that period sends nothing,
    // and a further full period sends exactly one notice for all twenty events.
    RunLoop::main().advance(PhotoLibrary::changeCoalescing / 2);
    EXPECT_EQ(0, notices) << "coalesced on the run loop's clock";
    RunLoop::main().advance(PhotoLibrary::changeCoalescing);
    EXPECT_EQ(1, notices);
    // Resetting the only handle ends the watch, so a file written later sends no notice even after
    // the run loop moves on.
    watch.reset();
    writeBytes(folder + "/late.jpg", jpeg);
    RunLoop::main().drain();
    RunLoop::main().advance(1);
    EXPECT_EQ(1, notices) << "nobody watches: no thread, no notice";
}

// The inotify instances the process holds (nothing but the library's watch makes one here).
size_t inotifyDescriptors()
{
    // Counts entries of /proc/self/fd whose link target is anon_inode:inotify, and a missing /proc
    // gives 0. readlink adds no terminator, so the returned length bounds the string and one byte
    // of the buffer stays free.
    size_t count = 0;
    auto names = FileManager::contentsOfDirectory("/proc/self/fd");
    if (!names) return 0;
    for (const auto& name : *names) {
        char target[256] = {};
        const ssize_t n = ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == "anon_inode:inotify") ++count;
    }
    return count;
}

TEST_F(PhotoLibraryTest, AnEndedWatchLeavesNoDescriptorOpen)
{
    // Two watches share one inotify instance, which closes only when the last handle is reset. The
    // second round shows that a fresh instance opens after that.
    for (int round = 0; round < 2; ++round) {
        auto watch = PhotoLibrary::shared().watchChanges();
        auto second = PhotoLibrary::shared().watchChanges();
        EXPECT_EQ(1u, inotifyDescriptors()) << round;
        watch.reset();
        EXPECT_EQ(1u, inotifyDescriptors()) << "still watched";
        second.reset();
        EXPECT_EQ(0u, inotifyDescriptors()) << round;
    }
}

TEST_F(PhotoLibraryTest, ThumbnailsAreCachedAndCancellable)
{
    writeBytes(folder + "/a.jpg", halvesPicture(300, 200)->jpegData(0.9).value());
    auto asset = PhotoAsset::probe(folder, "a.jpg");
    ASSERT_TRUE(asset);
    auto& library = PhotoLibrary::shared();
    int cancelledCalls = 0;
    // A request cancelled at once never calls its block, which is checked only after the queues
    // are waited for and drained.
    library.cancelThumbnailRequest(library.requestThumbnail(asset, [&](auto) { ++cancelledCalls; }));
    std::shared_ptr<const Bitmap> first;
    // The first real request returns a nonzero id and answers later on the main run loop.
    const uint64_t id = library.requestThumbnail(asset, [&](auto thumbnail) { first = thumbnail; });
    EXPECT_NE(0u, id);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return first != nullptr; }, 10));
    waitForGlobalQueues();
    RunLoop::main().drain();
    EXPECT_EQ(0, cancelledCalls);
    std::shared_ptr<const Bitmap> second;
    // Once the thumbnail is cached, a request returns 0 and calls back before it returns, with the
    // very same bitmap, as the pointer comparison shows.
    EXPECT_EQ(0u, library.requestThumbnail(asset, [&](auto thumbnail) { second = thumbnail; }));
    EXPECT_EQ(first, second) << "answered at once from the cache";
}

// The decoders work below the main thread's priority, so that on a busy machine they give way to its
// frames: after a decode, some other thread of the process is niced below the main thread, which keeps
// its own niceness (whatever the test was started with, e.g. under `nice`).
TEST_F(PhotoLibraryTest, ThumbnailDecodersRunBelowTheMainThreadsPriority)
{
    // The niceness is the 19th field of a task's stat, after the parenthesised name.
    auto niceness = [](const std::string& task) {
        // A missing stat file gives 0.
        auto stat = FileManager::readFile("/proc/self/task/" + task + "/stat");
        if (!stat) return 0;
        // The command name may hold spaces or parentheses, so parsing starts after the last ')'
        // and the space after it, at field 3. Reading up to field 19 leaves the niceness in
        // `field`.
        std::istringstream fields(stat->substr(stat->rfind(')') + 2));
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; ++i) {}
        return std::atoi(field.c_str());
    };
    // On Linux the task whose id equals the process id is the process's initial thread.
    const std::string mainTask = std::to_string(::getpid());
    const int mainNiceness = niceness(mainTask);
    writeBytes(folder + "/a.jpg", halvesPicture(30, 20)->jpegData(0.9).value());
    auto asset = PhotoAsset::probe(folder, "a.jpg");
    ASSERT_TRUE(asset);
    std::shared_ptr<const Bitmap> thumbnail;
    PhotoLibrary::shared().requestThumbnail(asset, [&](auto t) { thumbnail = t; });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return thumbnail != nullptr; }, 10));
    EXPECT_EQ(mainNiceness, niceness(mainTask)) << "the main thread keeps its niceness";
    // At the lowest priority (19) there is nothing below.
    if (mainNiceness >= 19) return;
    auto tasks = FileManager::contentsOfDirectory("/proc/self/task");
    ASSERT_TRUE(tasks);
    // At least one other thread of the process must have a niceness above the main thread's.
    EXPECT_TRUE(std::any_of(tasks->begin(), tasks->end(),
                            [&](const std::string& t) { return t != mainTask && niceness(t) > mainNiceness; }))
        << "no thread below the main thread's niceness " << mainNiceness;
}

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
        // rfind from position 0 can match only at the start, so 0 means the file begins with the
        // magic bytes.
        EXPECT_EQ(0u, bytes->rfind(c.magic, 0));
        auto back = Bitmap::decodeFile(*path);
        ASSERT_TRUE(back);
        EXPECT_EQ(c.picture->size(), back->size());
        saved.push_back(*path);
    }
    // Two saves within one second never share a file.
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(saved.end(), std::adjacent_find(saved.begin(), saved.end()));
    // Three saves leave exactly three files and nothing else in the folder.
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
    // Every answer must arrive on the thread that started the test, and it records only success or
    // failure.
    auto record = [&](Result<std::string> saved) {
        EXPECT_EQ(mainThread, std::this_thread::get_id());
        answers.push_back(saved ? "saved" : "failed");
    };
    // One picture and one null: only the first leaves a file.
    PhotoLibrary::writeImageToSavedPhotosAlbum(halvesPicture(8, 8), record);
    PhotoLibrary::writeImageToSavedPhotosAlbum(nullptr, record);
    waitForGlobalQueues();
    EXPECT_TRUE(answers.empty()); // not before the main queue runs
    // The driver's layout runs the main queue, where both completions wait.
    driver.layout();
    std::sort(answers.begin(), answers.end()); // the two saves run side by side
    EXPECT_EQ((std::vector<std::string>{"failed", "saved"}), answers);
    EXPECT_EQ(1u, files().size());

    ::rmdir(folder.c_str());
    // Points the library inside a plain file's path, so its folder cannot be made. The save fails
    // and that file's content stays as it was.
    ScopedEnv blocked{"MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", tmp / "file/library"};
    writeBytes(tmp / "file", "a file where a folder should be");
    auto failed = PhotoLibrary::saveImage(*halvesPicture(8, 8));
    EXPECT_FALSE(failed);
    EXPECT_EQ("a file where a folder should be", *FileManager::readFile(tmp / "file"));
}
