#include "platform/services/PreviewController.h"
#include "platform/services/tests/PictureFiles.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/tests/TempFolder.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

void settle(Driver& driver)
{
    waitForGlobalQueues();
    driver.layout();
}

} // namespace

// What decodes as a picture shows the picture, UTF-8 text the text, anything else (binary data, a FIFO,
// a folder, a missing file) a card with the name and, for a file, its size.
TEST(PreviewController, ShowsImageTextOrCard)
{
    TempFolder tmp;
    writeBytes(tmp / "picture.png", halvesPicture(30, 20)->pngData().value());
    writeBytes(tmp / "notes.png", "Notes — not a picture\nsecond line");
    writeBytes(tmp / "data.bin", std::string("\x00\x01\x02binary", 9));
    writeBytes(tmp / "latin1.txt", "caf\xe9");
    ASSERT_EQ(0, ::mkfifo((tmp / "pipe").c_str(), 0600));
    const struct {
        const char* name;
        PreviewController::Kind kind;
        const char* shown;
    } cases[] = {
        {"picture.png", PreviewController::Kind::Image, ""},
        {"notes.png", PreviewController::Kind::Text, "Notes — not a picture\nsecond line"},
        {"data.bin", PreviewController::Kind::Card, "data.bin\n9 bytes"},
        {"latin1.txt", PreviewController::Kind::Card, "latin1.txt\n4 bytes"},
        {"pipe", PreviewController::Kind::Card, "pipe\nCould not open file"},
        {"missing", PreviewController::Kind::Card, "missing\nCould not open file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Driver driver(Driver::pad());
        auto root = ViewController::create();
        driver.setRootViewController(root);
        auto preview = PreviewController::create(tmp / c.name);
        root->presentViewController(preview, false);
        EXPECT_EQ(PreviewController::Kind::Loading, preview->kind());
        settle(driver);
        ASSERT_EQ(c.kind, preview->kind());
        switch (c.kind) {
        case PreviewController::Kind::Image:
            ASSERT_TRUE(preview->imageView());
            EXPECT_EQ(Size(30, 20), preview->imageView()->image()->size());
            break;
        case PreviewController::Kind::Text: EXPECT_EQ(c.shown, preview->textView()->text()); break;
        default: EXPECT_EQ(c.shown, preview->cardLabel()->text()); break;
        }
        driver.tap(*preview->doneButton());
        driver.advance(1);
        EXPECT_FALSE(root->presentedViewController());
    }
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
