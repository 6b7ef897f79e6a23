#include "platform/services/PreviewController.h"
#include "platform/services/PreviewContent.h"
#include "platform/services/PreviewLoadLane.h"
#include "platform/services/tests/FailingAllocations.h"
#include "platform/services/tests/PictureFiles.h"
#include "platform/services/tests/PictureWriters.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/tests/TempFolder.h"
#include "platform/graphics/PictureHeader.h"
#include "platform/graphics/tests/HostilePictures.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <condition_variable>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

using State = PreviewController::State;

// Answers the URLs it holds.
class Source final : public PreviewControllerDataSource {
public:
    int numberOfPreviewItemsInPreviewController(PreviewController&) override { return int(urls.size()); }
    std::optional<URL> previewControllerPreviewItemAtIndex(PreviewController&, int index) override
    {
        ++asked;
        if (index < 0 || index >= int(urls.size())) return std::nullopt;
        return urls[size_t(index)];
    }
    std::vector<URL> urls;
    int asked = 0;
};

void settlePreview(Driver& driver)
{
    waitForGlobalQueues();
    driver.layout();
}

// What the controller shows, as text: "image WxH", "text: ...", "card: ...", "none", "loading".
std::string shown(const PreviewController& preview)
{
    switch (preview.state()) {
    case State::None: return "none";
    case State::Loading: return "loading";
    case State::Image: {
        const Size size = preview.imageView()->image()->size();
        return "image " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
    }
    case State::Text: return "text: " + preview.textView()->text();
    case State::Card: return "card: " + preview.cardLabel()->text();
    }
    return "?";
}

uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

std::string bigEndian(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A PNG signature and header chunk declaring a w x h RGBA picture, and no pixel data.
std::string pngHeader(uint32_t w, uint32_t h)
{
    const std::string body = "IHDR" + bigEndian(w) + bigEndian(h) + std::string("\x08\x06\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + body + bigEndian(crc32(body));
}

class Previewing {
public:
    Previewing() : driver(Driver::pad())
    {
        preview->setDataSource(source);
        driver.setRootViewController(preview);
    }
    std::string show(const std::string& path)
    {
        source->urls = {URL::fileURL(path)};
        preview->reloadData();
        settlePreview(driver);
        return shown(*preview);
    }

    Driver driver;
    std::shared_ptr<Source> source = std::make_shared<Source>();
    std::shared_ptr<PreviewController> preview = PreviewController::create();
};

} // namespace

// The content decides between picture and text, whatever the name; what is neither gets a card with
// the name, the type (or "Folder") and the size; nothing that is not a regular file is read, so a FIFO
// without a writer and the zero device end at once.
TEST(PreviewController, ShowsImageTextOrCardByContent)
{
    TempFolder tmp;
    writeBytes(tmp / "picture.png", halvesPicture(30, 20)->pngData().value());
    writeBytes(tmp / "turned.jpg", jpegTurnedByExif(*halvesPicture(30, 20)));
    writeBytes(tmp / "notes.png", "Notes — not a picture\nsecond line");
    writeBytes(tmp / "picture.txt", halvesPicture(8, 6)->pngData().value());
    std::string cut;
    while (cut.size() < 64 * 1024 - 80) cut += std::string(79, 'a') + "\n";
    cut += std::string(64 * 1024 - 1 - cut.size(), 'b') + "é and on"; // "é" spans bytes 65535 and 65536
    writeBytes(tmp / "cut", cut);
    writeBytes(tmp / "data.bin", std::string("\x00\x01\x02binary", 9));
    writeBytes(tmp / "latin1.txt", "caf\xe9");
    writeBytes(tmp / "nul.txt", std::string("a\0b", 3));
    writeBytes(tmp / "empty", "");
    ASSERT_EQ(0, ::mkdir((tmp / "folder").c_str(), 0700));
    ASSERT_EQ(0, ::mkfifo((tmp / "pipe").c_str(), 0600));
    const std::string huge = pngHeader(30000, 30000);
    writeBytes(tmp / "huge.png", huge);
    const struct {
        std::string path;
        std::string shown;
    } cases[] = {
        {tmp / "picture.png", "image 30x20"},
        {tmp / "turned.jpg", "image 20x30"}, // upright
        {tmp / "notes.png", "text: Notes — not a picture\nsecond line"},
        {tmp / "picture.txt", "image 8x6"},
        {tmp / "cut", "text: " + cut},
        {tmp / "data.bin", "card: data.bin\napplication/octet-stream\n9 bytes"},
        {tmp / "latin1.txt", "text: caf\uFFFD"},
        {tmp / "nul.txt", "text: a\uFFFDb"},
        {tmp / "empty", "text: "},
        {tmp / "folder", "card: folder\nFolder"},
        {tmp / "pipe", "card: pipe\napplication/octet-stream"},
        {"/dev/zero", "card: zero\napplication/octet-stream"},
        {tmp / "missing", "card: missing\nCould not open file"},
        {tmp / "huge.png", "card: huge.png\nimage/png\n" + std::to_string(huge.size()) + " bytes"},
    };
    Previewing previewing;
    for (const auto& c : cases) EXPECT_EQ(c.shown, previewing.show(c.path)) << c.path;
}

// Text is read up to 256 KiB, cut at a character boundary, then a line "…"; the rest of a 2 GiB file
// (sparse) is never read.
TEST(PreviewController, ShowsTheStartOfALongText)
{
    TempFolder tmp;
    const std::string line = "Строка текста, которая повторяется.\n"; // two-byte letters: cuts fall inside them
    std::string text;
    while (text.size() < 300 * 1024) text += line;
    writeBytes(tmp / "long.log", text);
    ASSERT_EQ(0, ::truncate((tmp / "long.log").c_str(), off_t(2) << 30));

    Previewing previewing;
    const std::string shown = previewing.show(tmp / "long.log");
    ASSERT_EQ(State::Text, previewing.preview->state());
    const std::string ending = "\n…";
    ASSERT_GT(shown.size(), ending.size());
    EXPECT_EQ(ending, shown.substr(shown.size() - ending.size()));
    const std::string start = shown.substr(6, shown.size() - 6 - ending.size()); // after "text: "
    EXPECT_LE(start.size(), 256u * 1024);
    EXPECT_GT(start.size(), 256u * 1024 - 4);
    EXPECT_EQ(text.substr(0, start.size()), start); // no U+FFFD from a cut character
}

// The URL's path names the file, whatever its characters.
TEST(PreviewController, ShowsTheVeryFileOfAnyName)
{
    TempFolder tmp;
    Previewing previewing;
    for (const std::string name : {"a b.txt", "#hash.txt", "%20.txt", "what?.txt", "über.txt"}) {
        writeBytes(tmp / name, "content of " + name);
        EXPECT_EQ("text: content of " + name, previewing.show(tmp / name)) << name;
        EXPECT_EQ(tmp / name, previewing.preview->path());
    }
}

// The data source is asked when the view loads and on reloadData; without one, or without items,
// nothing shows. While the file loads a spinner turns.
TEST(PreviewController, AsksItsDataSource)
{
    TempFolder tmp;
    writeBytes(tmp / "a.txt", "first");
    writeBytes(tmp / "b.txt", "second");
    Driver driver(Driver::pad());
    auto preview = PreviewController::create();
    driver.setRootViewController(preview);
    settlePreview(driver);
    EXPECT_EQ("none", shown(*preview));

    auto source = std::make_shared<Source>();
    source->urls = {URL::fileURL(tmp / "a.txt"), URL::fileURL(tmp / "b.txt")};
    preview->setDataSource(source);
    preview->setCurrentPreviewItemIndex(1);
    preview->reloadData();
    EXPECT_EQ("loading", shown(*preview));
    EXPECT_TRUE(preview->spinner()->isAnimating());
    settlePreview(driver);
    EXPECT_EQ("text: second", shown(*preview));
    EXPECT_FALSE(preview->spinner()->isAnimating());

    source->urls.clear();
    preview->reloadData();
    EXPECT_EQ("none", shown(*preview));
    EXPECT_FALSE(preview->textView());

    source.reset(); // held weakly
    preview->reloadData();
    EXPECT_EQ("none", shown(*preview));
}

// A later file wins over an earlier one still loading; a load ending after the controller went does
// nothing; what is shown stays when the file goes.
TEST(PreviewController, LaterLoadsWinAndShownContentStays)
{
    TempFolder tmp;
    writeBytes(tmp / "big.png", halvesPicture(2000, 2000)->pngData().value());
    writeBytes(tmp / "small.txt", "small");
    Previewing previewing;
    previewing.source->urls = {URL::fileURL(tmp / "big.png")};
    previewing.preview->reloadData();
    EXPECT_EQ("text: small", previewing.show(tmp / "small.txt"));

    ASSERT_EQ(0, ::unlink((tmp / "small.txt").c_str()));
    previewing.driver.advance(1);
    EXPECT_EQ("text: small", shown(*previewing.preview));

    std::weak_ptr<PreviewController> gone = previewing.preview;
    previewing.source->urls = {URL::fileURL(tmp / "big.png")};
    previewing.preview->reloadData();
    previewing.driver.setRootViewController(nullptr);
    previewing.preview.reset();
    settlePreview(previewing.driver);
    EXPECT_TRUE(gone.expired());
}

// Clicking through pictures: each newer file cancels the load before it, so at most one decode is in
// memory and only the last picture is decoded to the end; a controller that goes cancels its load.
TEST(PreviewController, NewerFilesCancelEarlierLoads)
{
    TempFolder tmp;
    const std::string png = halvesPicture(2000, 2000)->pngData().value();
    std::vector<std::string> photos;
    for (int i = 0; i < 7; ++i) {
        photos.push_back(tmp / ("photo" + std::to_string(i) + ".png"));
        writeBytes(photos.back(), png);
    }
    {
        Previewing previewing;
        settlePreview(previewing.driver);
        PreviewContent::resetDecodeCensus();
        for (const auto& photo : photos) {
            previewing.source->urls = {URL::fileURL(photo)};
            previewing.preview->reloadData();
        }
        settlePreview(previewing.driver);
        EXPECT_EQ(photos.back(), previewing.preview->path());
        EXPECT_EQ(State::Image, previewing.preview->state());
        const auto census = PreviewContent::decodeCensus();
        EXPECT_EQ(1, census.peakInMemory);
        // The first load may end before the second click on a stalled machine; none of the others run.
        EXPECT_LE(census.finished, 2);
        EXPECT_GE(census.finished, 1);
    }
    {
        // The pane's lane is busy with a load that waits for the test, so the controller's load waits
        // behind it: once the controller is gone, that load never runs.
        auto lane = PreviewLoadLane::create();
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false, released = false;
        lane->start([&](const PreviewLoadLane::Cancelled&) {
            std::unique_lock lock(mutex);
            started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        });
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return started; }));
        }
        Driver driver(Driver::pad());
        auto source = std::make_shared<Source>();
        source->urls = {URL::fileURL(photos[0])};
        auto preview = PreviewController::create();
        preview->setLoadLane(lane);
        preview->setDataSource(source);
        driver.setRootViewController(preview);
        driver.layout();
        EXPECT_EQ(State::Loading, preview->state());
        PreviewContent::resetDecodeCensus();
        driver.setRootViewController(nullptr);
        preview.reset();
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
        waitForGlobalQueues();
        EXPECT_EQ(0, PreviewContent::decodeCensus().peakInMemory);
        EXPECT_EQ(0, PreviewContent::decodeCensus().finished);
    }
}

// A preview made for one file shows it under a bar with "Done", which dismisses it.
TEST(PreviewController, PresentedForOneFile)
{
    TempFolder tmp;
    writeBytes(tmp / "notes.txt", "notes");
    Driver driver(Driver::pad());
    auto root = ViewController::create();
    driver.setRootViewController(root);
    auto preview = PreviewController::createForFile(tmp / "notes.txt");
    root->presentViewController(preview, false);
    settlePreview(driver);
    EXPECT_EQ("text: notes", shown(*preview));
    EXPECT_EQ(PreviewController::barHeight, preview->textView()->frame().y());
    EXPECT_TRUE(driver.findByText("notes.txt"));
    driver.tap(*preview->doneButton());
    driver.advance(1);
    EXPECT_FALSE(root->presentedViewController());
}

TEST(PreviewController, SizeTexts)
{
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {1023, "1023 bytes"},
        {1536, "1.5 KB"},
        {5 * 1024 * 1024, "5.0 MB"},
        {uint64_t(3) << 30, "3.0 GB"},
    };
    for (const auto& [size, text] : cases) EXPECT_EQ(text, PreviewController::sizeText(size)) << size;
}
namespace {

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What libjpeg itself says a JPEG needs for its whole-image coefficient buffer (a progressive decode):
// per component, its blocks rounded up to whole sampling units, 64 coefficients of JCOEF each.
int64_t libjpegCoefficientBytes(const std::string& bytes)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    int64_t total = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        const auto up = [](int64_t n, int64_t unit) { return (n + unit - 1) / unit * unit; };
        total += up(c.width_in_blocks, c.h_samp_factor) * up(c.height_in_blocks, c.v_samp_factor) * DCTSIZE2 *
            int64_t(sizeof(JCOEF));
    }
    jpeg_destroy_decompress(&cinfo);
    return total;
}

// Reads at an offset of `bytes`, as the preview reads the file beyond its head.
PictureHeader::ReadAt readerOf(const std::string& bytes)
{
    return [&bytes](uint64_t offset, size_t length) {
        return offset >= bytes.size() ? std::string() : bytes.substr(size_t(offset), length);
    };
}

} // namespace

// The headers of real files: format, size, coding, and for a JPEG the coefficient memory libjpeg itself
// computes for it; a TIFF's directory written after its pixels and a JPEG frame behind 128 KiB of
// metadata are found through reads beyond the head.
TEST(PictureHeader, ReadsTheHeadersOfRealFiles)
{
    TempFolder tmp;
    using Format = PictureHeader::Format;
    ASSERT_TRUE(writePngFile(tmp / "plain.png", 300, 200, false));
    ASSERT_TRUE(writePngFile(tmp / "interlaced.png", 300, 200, true));
    ASSERT_TRUE(writeJpegFile(tmp / "baseline.jpg", 301, 199, JpegKind::Baseline420));
    ASSERT_TRUE(writeJpegFile(tmp / "progressive.jpg", 301, 199, JpegKind::Progressive420));
    ASSERT_TRUE(writeJpegFile(tmp / "progressive444.jpg", 301, 199, JpegKind::Progressive444));
    ASSERT_TRUE(writeTiffFile(tmp / "picture.tif", 300, 200, false)); // 180 KB of pixels before the directory
    ASSERT_TRUE(writeBmpFile(tmp / "picture.bmp", 300, 200));
    {
        // Two 64 KiB application segments before the frame.
        const std::string jpeg = readBytes(tmp / "progressive.jpg");
        const std::string app = std::string("\xFF\xEF\xFF\xFF", 4) + std::string(0xFFFD, 'm');
        writeBytes(tmp / "metadata.jpg", jpeg.substr(0, 2) + app + app + jpeg.substr(2));
        // A JFIF segment whose length is 0: libjpeg skips its bytes up to the next marker.
        std::string damaged = readBytes(tmp / "baseline.jpg");
        ASSERT_EQ(std::string("\xFF\xE0", 2), damaged.substr(2, 2));
        damaged[4] = damaged[5] = '\0';
        writeBytes(tmp / "damaged-app0.jpg", damaged);
    }
    const struct {
        const char* name;
        Format format;
        int64_t width, height;
        bool progressive;
        bool needsReadAt;
    } cases[] = {
        {"plain.png", Format::Png, 300, 200, false, false},
        {"interlaced.png", Format::Png, 300, 200, true, false},
        {"baseline.jpg", Format::Jpeg, 301, 199, false, false},
        {"progressive.jpg", Format::Jpeg, 301, 199, true, false},
        {"progressive444.jpg", Format::Jpeg, 301, 199, true, false},
        {"metadata.jpg", Format::Jpeg, 301, 199, true, true},
        {"damaged-app0.jpg", Format::Jpeg, 301, 199, false, false},
        {"picture.tif", Format::Tiff, 300, 200, false, true},
        {"picture.bmp", Format::Bmp, 300, 200, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = readBytes(tmp / c.name);
        const std::string head = bytes.substr(0, 64 * 1024);
        EXPECT_EQ(c.needsReadAt, !PictureHeader::read(head).has_value());
        auto header = PictureHeader::read(head, readerOf(bytes));
        ASSERT_TRUE(header);
        EXPECT_EQ(int(c.format), int(header->format));
        EXPECT_EQ(c.width, header->width);
        EXPECT_EQ(c.height, header->height);
        EXPECT_EQ(c.progressive, header->progressive);
        if (c.format == Format::Jpeg) {
            EXPECT_EQ(libjpegCoefficientBytes(bytes), header->coefficientBytes);
        }
    }
    EXPECT_FALSE(PictureHeader::read("plain text, not a picture"));
    const std::string jpeg = readBytes(tmp / "baseline.jpg");
    EXPECT_FALSE(PictureHeader::read(jpeg.substr(0, 20), readerOf(jpeg.substr(0, 20)))); // cut before the frame
}

// Pictures are decoded for the pane's device pixels (fitted, never enlarged), whatever their format and
// size; what the estimate finds beyond the budget gets the card before anything is decoded: a
// 27 MP PNG (row by row), plain or interlaced, fits, and so does a 64 MP TIFF (strip by strip), as
// TIFFs are decoded a row of tiles at a time (tiles of 16 x 16 too), a row at a time from one tall strip
// (of 8- or 16-bit samples), or from an uncompressed strip in the small strips libtiff reads it in; a
// 72 MP TIFF does not. A 64 MP BMP is decoded row by row too. A TIFF whose tile sides overflow once
// multiplied, and a BMP claiming more pixels than its 100 bytes hold, get the card. Each scaled copy is the picture: its left
// half red, its right half blue.
TEST(PreviewController, DecodesForThePaneAndRefusesWhatBreaksTheBudget)
{
    TempFolder tmp;
    ASSERT_TRUE(writePngFile(tmp / "27mp.png", 5200, 5200, false));
    ASSERT_TRUE(writePngFile(tmp / "27mp-interlaced.png", 5200, 5200, true));
    ASSERT_TRUE(writePngFile(tmp / "small.png", 300, 200, false));
    ASSERT_TRUE(writeJpegFile(tmp / "12mp.jpg", 4000, 3000, JpegKind::Baseline420));
    ASSERT_TRUE(writeJpegFile(tmp / "progressive.jpg", 3000, 4000, JpegKind::Progressive420));
    ASSERT_TRUE(writeTiffFile(tmp / "64mp.tif", 8000, 7990));
    ASSERT_TRUE(writeTiffFile(tmp / "tiles.tif", 3000, 2000, true, TiffLayout::Tiles));
    ASSERT_TRUE(writeTiffFile(tmp / "one-strip.tif", 3000, 2000, true, TiffLayout::OneStrip));
    ASSERT_TRUE(writeTiffFile(tmp / "plain-one-strip.tif", 3000, 2000, false, TiffLayout::OneStrip));
    ASSERT_TRUE(writeTiffFile(tmp / "72mp.tif", 9000, 8000));
    ASSERT_TRUE(writeTiffFile(tmp / "small.tif", 1200, 900));
    ASSERT_TRUE(writeTiffFile(tmp / "small-tiles.tif", 1000, 700, true, TiffLayout::Tiles));
    ASSERT_TRUE(writeBmpFile(tmp / "12mp.bmp", 4000, 3000));
    ASSERT_TRUE(writeBmpFile(tmp / "64mp.bmp", 8000, 8000));
    ASSERT_TRUE(writeTiffFile(tmp / "64mp-16-bit.tif", 8000, 7990, true, TiffLayout::OneStrip, 16));
    ASSERT_TRUE(writeTiffFile(tmp / "16x16-tiles.tif", 300, 200, false, TiffLayout::Tiles, 8, 16));
    writeBytes(tmp / "huge-tile.tif", tiffWithHugeTile());
    writeBytes(tmp / "claims.bmp", bmpClaiming(6, 8388612, 100));
    const auto size = [&](const char* name) { return std::to_string(readBytes(tmp / name).size()); };
    const auto card = [&](const char* name, const char* type) {
        return std::string("card: ") + name + "\n" + type + "\n" + PreviewController::sizeText(std::stoull(size(name)));
    };
    Previewing previewing;
    previewing.preview->view()->setFrame({0, 0, 640, 480});
    const std::pair<std::string, std::string> cases[] = {
        {"27mp.png", "image 480x480"},
        {"27mp-interlaced.png", "image 480x480"},
        {"small.png", "image 300x200"},
        {"12mp.jpg", "image 640x480"},
        {"progressive.jpg", "image 360x480"},
        {"64mp.tif", "image 481x480"},
        {"tiles.tif", "image 640x427"},
        {"one-strip.tif", "image 640x427"},
        {"plain-one-strip.tif", "image 640x427"},
        {"72mp.tif", "card: 72mp.tif\nimage/tiff\n" + PreviewController::sizeText(std::stoull(size("72mp.tif")))},
        {"small.tif", "image 640x480"},
        {"small-tiles.tif", "image 640x448"},
        {"12mp.bmp", "image 640x480"},
        {"64mp.bmp", "image 480x480"},
        {"64mp-16-bit.tif", "image 481x480"},
        {"16x16-tiles.tif", "image 300x200"},
        {"huge-tile.tif", card("huge-tile.tif", "image/tiff")},
        {"claims.bmp", card("claims.bmp", "image/bmp")},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(expected, previewing.show(tmp / name)) << name;

    for (const char* name :
         {"27mp-interlaced.png", "64mp.tif", "tiles.tif", "one-strip.tif", "plain-one-strip.tif", "small.tif",
          "small-tiles.tif", "12mp.bmp", "64mp.bmp", "64mp-16-bit.tif", "16x16-tiles.tif"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(0u, previewing.show(tmp / name).rfind("image ", 0));
        auto bitmap = previewing.preview->imageView()->image()->bitmap();
        ASSERT_TRUE(bitmap);
        for (const int y : {0, bitmap->height() / 2, bitmap->height() - 1}) {
            EXPECT_EQ(Color::rgba(1, 0, 0), bitmap->pixel(2, y)) << y;
            EXPECT_EQ(Color::rgba(0, 0, 1), bitmap->pixel(bitmap->width() - 3, y)) << y;
        }
    }
}

// The estimate of a header whose sizes would overflow once multiplied is beyond every budget, never a
// wrapped small or negative figure; a BMP claiming more pixels than its file holds is told.
TEST(PictureHeader, SizesFromTheFileNeverWrapTheEstimate)
{
    const PictureHeader::Dimensions box{640, 480};
    const struct {
        const char* name;
        std::string head;
    } cases[] = {
        {"tiles of 3 x 2^30 by 2^30", tiffWithHugeTile()},
        {"tiles of 2^31 by 2^31", tiffWithTile(1u << 31, 1u << 31)},
        {"65535 samples of 65535 bits in tall strips",
         tiffWithEntries({{256, 1u << 23}, {257, 1u << 23}, {258, 0xFFFF}, {277, 0xFFFF}, {278, 1u << 23}}, "")},
        {"4 G samples of 4 G bits",
         tiffWithEntries({{256, 1000}, {257, 1000}, {258, 0xFFFFFFFE}, {277, 0xFFFFFFFE}}, "")},
        {"a picture of 4 G by 4 G", tiffWithEntries({{256, 0xFFFFFFFE}, {257, 0xFFFFFFFE}}, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto header = PictureHeader::read(c.head);
        ASSERT_TRUE(header);
        header->fileSize = c.head.size();
        EXPECT_GT(header->peakBytes(box), int64_t(1) << 40);
    }
    auto bmp = PictureHeader::read(bmpClaiming(6, 8388612, 100));
    ASSERT_TRUE(bmp);
    bmp->fileSize = 100;
    EXPECT_TRUE(bmp->claimsMoreThanTheFileHolds());
    bmp->fileSize = 54 + 20 * 8388612;
    EXPECT_FALSE(bmp->claimsMoreThanTheFileHolds());
}

// An exception in a load (here: memory running out as a read or a decoder asks for a large block) gives
// the card with the file's name and a log line naming it; it never leaves the load. One that arises in
// a callback of libpng's becomes libpng's own error (no exception may cross its frames): the PNG is
// undecodable and gets the card.
TEST(PreviewContent, AnExceptionInALoadGivesTheCardAndALogLine)
{
    TempFolder tmp;
    writeBytes(tmp / "notes.txt", std::string(300 * 1024, 'n'));
    ASSERT_TRUE(writeTiffFile(tmp / "big.tif", 3000, 2000));
    ASSERT_TRUE(writePngFile(tmp / "interlaced.png", 3000, 2000, true));
    const struct {
        const char* name;
        size_t smallestFailing;
        bool logged;
    } cases[] = {
        {"notes.txt", 32 * 1024, true}, // the first read
        {"big.tif", 256 * 1024, true}, // a band of rows
        {"interlaced.png", 1024 * 1024, false}, // the sums of the whole scaled picture
    };
    std::vector<std::string> logged;
    Log::setSink([&logged](const std::string& line) { logged.push_back(line); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        logged.clear();
        const size_t failedBefore = FailingAllocations::failed();
        PreviewContent content;
        {
            FailingAllocations failing(c.smallestFailing);
            content = PreviewContent::load(tmp / c.name, {640, 480, nullptr});
        }
        EXPECT_LT(failedBefore, FailingAllocations::failed());
        EXPECT_EQ(PreviewContent::Kind::Card, content.kind);
        EXPECT_EQ(0u, content.card.rfind(std::string(c.name) + "\n", 0)) << content.card;
        EXPECT_EQ(c.logged, logged.size() == 1 && logged[0].find(c.name) != std::string::npos);
    }
    Log::setSink({});
}

// When the pane grows past what a reduced picture was decoded for, it is decoded again for the new size;
// a picture shown whole, or a pane that shrinks, needs nothing new.
TEST(PreviewController, DecodesAgainWhenThePaneGrows)
{
    TempFolder tmp;
    ASSERT_TRUE(writeJpegFile(tmp / "12mp.jpg", 4000, 3000, JpegKind::Baseline420));
    ASSERT_TRUE(writePngFile(tmp / "small.png", 300, 200, false));
    Previewing previewing;
    auto view = previewing.preview->view();
    view->setFrame({0, 0, 400, 400});
    EXPECT_EQ("image 400x300", previewing.show(tmp / "12mp.jpg"));
    view->setFrame({0, 0, 800, 1000});
    settlePreview(previewing.driver);
    EXPECT_EQ("image 800x600", shown(*previewing.preview));
    view->setFrame({0, 0, 200, 200});
    settlePreview(previewing.driver);
    EXPECT_EQ("image 800x600", shown(*previewing.preview));
    view->setFrame({0, 0, 400, 400});
    settlePreview(previewing.driver);
    EXPECT_EQ("image 800x600", shown(*previewing.preview));

    PreviewContent::resetDecodeCensus();
    EXPECT_EQ("image 300x200", previewing.show(tmp / "small.png"));
    view->setFrame({0, 0, 1000, 1000});
    settlePreview(previewing.driver);
    EXPECT_EQ("image 300x200", shown(*previewing.preview));
    EXPECT_EQ(1, PreviewContent::decodeCensus().finished);
}
