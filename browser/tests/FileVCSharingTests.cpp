/*
 * Tests the sharing actions of a FolderVC on a real temporary folder: saving a picture to the
 * photo library, which selections allow that, opening a file in another application through
 * desktop entries, previewing, mailing selected files through a local SMTP sink, and taking the
 * open-in menu down on clean-up. Each test builds a SharingFixture, which points the photo library
 * setting at a folder inside the container, fills Documents/work through an optional callback and
 * only then creates the browser. An action is started on the store, settle drains the queues until
 * no progress action is outstanding, and then the overlay, the quick message and the files on disk
 * are checked.
 */
#include "browser/tests/FolderTestSupport.h"

#include "shell/Notifications.h"

#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/services/DocumentInteractionController.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/tests/DesktopFixture.h"
#include "platform/services/tests/MailAccountFixture.h"
#include "platform/services/tests/MailParsing.h"
#include "platform/ui/TextField.h"
#include "tests/support/smtp/SmtpSink.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// A local browser on Documents/work of a temporary container, the photo library in the container too.
struct SharingFixture {
    // `prepare` runs before the FolderEnvironment exists, so the browser's first listing already
    // holds the files it makes; an ASSERT inside it leaves only the callback, not the test.
    explicit SharingFixture(DriverOptions options = Driver::pad(),
                            const std::function<void(const std::string& docs)>& prepare = {})
    {
        docs = box.home() + "/Documents/work";
        EXPECT_TRUE(FileManager::createFolder(docs));
        if (prepare) prepare(docs);
        env = std::make_unique<FolderEnvironment>(options, FolderVC::create(FileObject::folderWithPath(docs), true));
    }
    std::shared_ptr<FileObject> record(const std::string& name) { return FileObject::fileWithPath(docs + "/" + name); }
    // The text of the quick message label, which is where the browser reports the outcome of a
    // save, an open or a send.
    std::string message() const { return env->quickMessage->label()->text(); }
    std::vector<std::string> library() const
    {
        // Sorted so that the single stored file is always at index 0; a folder that cannot be
        // listed gives an empty list instead of a failure.
        auto names = FileManager::contentsOfDirectory(box.home() + "/library");
        std::vector<std::string> out = names ? *names : std::vector<std::string>{};
        std::sort(out.begin(), out.end());
        return out;
    }

    TempContainer box;
    // Declared after `box`, so `box.home()` is already valid here; the variable stays set for the
    // fixture's life, and `env`, declared last, is destroyed before it and before the container.
    ScopedEnv libraryFolder{"MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", box.home() + "/library"};
    std::string docs;
    std::unique_ptr<FolderEnvironment> env;
};

// A picture with transparent corners: it must stay PNG in the library.
std::string roundPicturePng()
{
    // The ellipse fills the 24 by 24 square edge to edge, so the four corner pixels stay fully
    // transparent; SaveToCameraRoll checks pixel (0, 0) to prove the library kept the alpha.
    auto bitmap = Bitmap::create(24, 24);
    GraphicsContext context(*bitmap);
    context.setFillColor(Color::rgba(0, 0.5, 1));
    context.addEllipseInRect({0, 0, 24, 24});
    context.fillPath();
    return bitmap->pngData().value();
}

} // namespace

// A picture lands in the library as a new file; what is no picture (text named .png, a FIFO) is a failed
// save that never hangs the overlay.
TEST(FileVCSharing, SaveToCameraRoll)
{
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* message;
        const char* stored; // extension of the stored file, "" for none
    };
    // Four inputs: a real PNG, text under a .png name, a FIFO (which has no writer), and a name
    // that does not exist. Only the first may add a file to the library.
    const std::vector<Case> cases = {
        {"round.png", [](const std::string& p) { writeFile(p, roundPicturePng()); }, "Image was saved to Camera Roll",
         "png"},
        {"text.png", [](const std::string& p) { writeFile(p, "not a picture"); }, "Could not save image", ""},
        {"pipe.png", [](const std::string& p) { ASSERT_EQ(0, ::mkfifo(p.c_str(), 0600)); }, "Could not save image", ""},
        {"missing.jpg", [](const std::string&) {}, "Could not save image", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is made in the fixture's callback, so it is in place before the browser lists
        // the folder.
        SharingFixture f(Driver::pad(), [&](const std::string& docs) { c.make(docs + "/" + c.name); });
        f.env->store->saveToCameraRoll(f.record(c.name));
        // The overlay and its "Saving" label appear at once, before settle lets the work run;
        // after settle the overlay must be gone in every case, the FIFO included.
        EXPECT_TRUE(f.env->hud->isShowing());
        EXPECT_EQ("Saving", f.env->hud->labelText());
        settle(*f.env);
        EXPECT_FALSE(f.env->hud->isShowing());
        EXPECT_EQ(c.message, f.message());
        const auto stored = f.library();
        // An empty `stored` string means no file is expected, so the library must hold exactly 1
        // file or exactly 0.
        ASSERT_EQ(*c.stored ? 1u : 0u, stored.size());
        if (*c.stored) {
            EXPECT_EQ(c.stored, Path::pathExtension(stored[0]));
            auto back = Bitmap::decodeFile(f.box.home() + "/library/" + stored[0]);
            ASSERT_TRUE(back);
            EXPECT_EQ(0.0, back->pixel(0, 0).a); // the transparent corner kept
        }
    }
}

TEST(FileVCSharing, CanSaveToCameraRollOnlyForOneImage)
{
    // Every file holds just "x": the answer depends on the names and the size of the selection,
    // not on the content.
    SharingFixture f(Driver::pad(), [](const std::string& docs) {
        for (const char* name : {"a.PNG", "b.jpg", "c.txt", "d"}) writeFile(docs + "/" + name, "x");
    });
    // Only a single selected file with a picture extension answers true; the upper-case "a.PNG" is
    // accepted, while a missing extension, two pictures together or an empty selection are
    // refused.
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"a.PNG"}, true}, {{"b.jpg"}, true},           {{"c.txt"}, false},
        {{"d"}, false},    {{"a.PNG", "b.jpg"}, false}, {{}, false},
    };
    for (const auto& [selection, expected] : cases) {
        // Clears the previous case's rows, so each case is judged on its own selection only.
        f.env->store->deselectAllRows();
        selectRows(*f.env->store, selection);
        EXPECT_EQ(expected, f.env->store->canSaveToCameraRoll()) << selection.size();
    }
}

// Open in: the handler gets the file as one argument whatever its name holds; no handler tells "Could not
// open file"; the menu's preview comes from the split container on the iPad and the browser on the
// iPhone.
TEST(FileVCSharing, OpenInAnotherApplication)
{
    for (auto options : {Driver::pad(), Driver::phone()}) {
        const bool pad = options.idiom == UserInterfaceIdiom::Pad;
        SCOPED_TRACE(pad ? "iPad" : "iPhone");
        DesktopFixture desktop;
        desktop.setGlobs("50:text/plain:*.txt\n");
        // The Exec line quotes the recorder's path and passes %f. The recorder writes down the
        // arguments it was started with, which recordedArguments reads back.
        desktop.addEntry("data", "rec.desktop", "Recorder", "\"" + desktop.recorder() + "\" %f", "text/plain;");
        // The name holds double quotes, an apostrophe, a $( ) group and a semicolon. The handler
        // must receive it as one unchanged argument, and no file named "pwned" may appear in the
        // folder.
        const std::string name = "my \"notes\" it's $(touch pwned); touch pwned2.txt";
        SharingFixture f(options, [&](const std::string& docs) {
            writeFile(docs + "/" + name, "notes");
            writeFile(docs + "/archive.bin", "data");
        });
        auto& store = *f.env->store;

        // No glob matches ".bin", so there is no handler: the open ends with a message, and no
        // interaction controller is kept.
        store.open(f.record("archive.bin"), {0, 100, 320, 44});
        EXPECT_EQ("Opening", f.env->hud->labelText());
        settle(*f.env);
        EXPECT_FALSE(f.env->hud->isShowing());
        EXPECT_EQ("Could not open file", f.message());
        EXPECT_FALSE(store.documentInteractionController());

        store.open(f.record(name), {0, 100, 320, 44});
        settle(*f.env);
        EXPECT_FALSE(f.env->hud->isShowing());
        auto controller = store.documentInteractionController();
        ASSERT_TRUE(controller);
        // The three preview answers must agree with each other: the controller, its view and that
        // view's frame, from the split container on the pad and the store itself on the phone.
        auto expectedPresenter = pad ? std::static_pointer_cast<ViewController>(f.env->split)
                                     : std::static_pointer_cast<ViewController>(f.env->store);
        EXPECT_EQ(expectedPresenter, store.documentInteractionControllerViewControllerForPreview(*controller));
        EXPECT_EQ(expectedPresenter->view(), store.documentInteractionControllerViewForPreview(*controller));
        EXPECT_EQ(expectedPresenter->view()->frame(), store.documentInteractionControllerRectForPreview(*controller));

        // Advances the driver so the options menu is on screen before its first button is tapped.
        f.env->driver.advance(1);
        auto menu = controller->optionsMenu();
        ASSERT_TRUE(menu);
        // With one handler registered for text/plain, that handler's entry is the menu's first
        // button.
        f.env->driver.tap(*menu->buttons()[0]); // "Recorder"
        f.env->driver.advance(1);
        auto recorded = desktop.recordedArguments();
        ASSERT_TRUE(recorded);
        EXPECT_EQ(std::vector<std::string>{f.docs + "/" + name}, *recorded);
        EXPECT_FALSE(FileManager::fileExists(f.docs + "/pwned"));
        EXPECT_FALSE(store.documentInteractionController()); // let go once the menu closed
    }
}

// preview posts exactly one PREVIEW_FILE_NOTIFICATION with the record.
TEST(FileVCSharing, PreviewPostsTheRecord)
{
    SharingFixture f;
    std::vector<std::string> seen;
    // The observer stays registered while `token` lives. "?" is recorded when the key is missing
    // or holds a null record, so a bad post still counts as one entry.
    auto token = NotificationCenter::defaultCenter().observe(PREVIEW_FILE_NOTIFICATION, [&](const Notification& n) {
        auto* file = n.userInfo.get<std::shared_ptr<FileObject>>(FILE_KEY);
        seen.push_back(file && *file ? (*file)->displayName() : "?");
    });
    f.env->store->preview(f.record("x.txt"));
    // Checked with no settle, so the single post must happen within preview itself.
    EXPECT_EQ(std::vector<std::string>{"x.txt"}, seen);
}

// Mail: files only are attached, with their bytes and the type of their extension; the composer is sent
// through the server and then dismissed; a refused send keeps it on screen.
TEST(FileVCSharing, MailTheSelectedFiles)
{
    // The same flow runs twice: once against a sink that accepts the mail, and once against one
    // that refuses the message data.
    for (auto mode : {SmtpSink::Mode::Accept, SmtpSink::Mode::RefuseData}) {
        SCOPED_TRACE(int(mode));
        SmtpSink sink(mode);
        MailAccountFixture account(sink.url());
        SharingFixture f(Driver::pad(), [](const std::string& docs) {
            ASSERT_TRUE(FileManager::createFolder(docs + "/folder one"));
            ASSERT_TRUE(FileManager::createFolder(docs + "/folder two"));
            writeFile(docs + "/folder one/inside.txt", "inside");
            // The length 15 is given explicitly so that the bytes after the embedded zero byte are
            // written too.
            writeFile(docs + "/photo.jpg", std::string("\xFF\xD8\xFF\x00 jpeg bytes", 15));
            writeFile(docs + "/pack.zip", "PK\x03\x04 zip bytes");
            writeFile(docs + "/data.unknownext", "unknown");
            // A FIFO with a .txt name is selected below, yet it is absent from the expected
            // attachments, so only regular files get attached.
            ASSERT_EQ(0, ::mkfifo((docs + "/pipe.txt").c_str(), 0600));
        });
        auto& store = *f.env->store;
        selectRows(store, {"folder one", "folder two"});
        // Two folders alone cannot be mailed; after the files are selected as well, sending
        // becomes possible.
        EXPECT_FALSE(store.canSendMail()); // folders only
        selectRows(store, {"photo.jpg", "pack.zip", "data.unknownext", "pipe.txt"});
        EXPECT_TRUE(store.canSendMail());

        store.sendMail(store.selectedFiles());
        EXPECT_EQ("Loading", f.env->hud->labelText());
        settle(*f.env);
        f.env->driver.advance(1);
        EXPECT_FALSE(f.env->hud->isShowing());
        // On the pad the composer is presented by the split container, not by the browser.
        auto composer = std::dynamic_pointer_cast<MailComposeViewController>(f.env->split->presentedViewController());
        ASSERT_TRUE(composer);
        EXPECT_EQ("Send file", composer->subjectField()->text());
        std::vector<std::string> attached;
        for (const auto& a : composer->attachments()) {
            attached.push_back(a.fileName + " " + a.mimeType);
            // Named, not read: the file is read in pieces when the mail is sent.
            EXPECT_EQ(f.docs + "/" + a.fileName, a.path);
            EXPECT_EQ(readFile(f.docs + "/" + a.fileName).size(), a.size());
            EXPECT_TRUE(a.data.empty());
        }
        // The comparison depends on order: attachments keep the order of the selection, and an
        // unknown extension falls back to application/octet-stream.
        EXPECT_EQ((std::vector<std::string>{"photo.jpg image/jpeg", "pack.zip application/zip",
                                            "data.unknownext application/octet-stream"}),
                  attached);

        composer->toField()->setText("you@example.org");
        f.env->driver.tap(*composer->sendButton());
        // Bounded at 100 rounds, so a send that never finishes fails the test instead of hanging
        // it.
        for (int round = 0; round < 100 && composer->isSending(); ++round) {
            waitForGlobalQueues();
            f.env->driver.layout();
        }
        f.env->driver.advance(1);
        if (mode == SmtpSink::Mode::Accept) {
            EXPECT_FALSE(f.env->split->presentedViewController());
            ASSERT_EQ(1u, sink.messages().size());
            auto parsed = parseMail(sink.messages()[0].data, f.box.home());
            // Four parts means the body plus the three attachments. Part i matches attached[i -
            // 1], whose text begins with the file name, so substr(0, name.size()) compares the
            // names.
            ASSERT_EQ(4u, parsed["parts"].size());
            for (size_t i = 1; i < 4; ++i) {
                const std::string name = parsed["parts"][i]["filename"];
                EXPECT_EQ(attached[i - 1].substr(0, name.size()), name);
                EXPECT_EQ(readFile(f.docs + "/" + name), latin1Bytes(parsed["parts"][i]["data"])) << name;
            }
        } else {
            // A refused send leaves the composer presented, with a non-empty status text for the
            // user.
            EXPECT_EQ(composer, f.env->split->presentedViewController());
            EXPECT_NE("", composer->statusLabel()->text());
        }
    }
}

// Without a mail account nothing happens: no overlay, no composer.
TEST(FileVCSharing, NoMailWithoutAnAccount)
{
    // No MailAccountFixture is created here, so there is no account.
    SharingFixture f(Driver::phone(), [](const std::string& docs) { writeFile(docs + "/a.txt", "a"); });
    auto& store = *f.env->store;
    selectRows(store, {"a.txt"});
    EXPECT_FALSE(store.canSendMail());
    store.sendMail(store.selectedFiles());
    // The overlay is checked right after the call and the composer again after settle, so no work
    // is started later on.
    EXPECT_FALSE(f.env->hud->isShowing());
    settle(*f.env);
    EXPECT_FALSE(f.env->master->presentedViewController());
}

// Cleaning the browser up takes its open-in menu down with it.
TEST(FileVCSharing, CleanUpTakesTheOpenInMenuDown)
{
    DesktopFixture desktop;
    desktop.setGlobs("50:text/plain:*.txt\n");
    // The same recorder entry as in OpenInAnotherApplication; here it must never be run.
    desktop.addEntry("data", "rec.desktop", "Recorder", "\"" + desktop.recorder() + "\" %f", "text/plain;");
    SharingFixture f(Driver::phone(), [](const std::string& docs) { writeFile(docs + "/a.txt", "a"); });
    f.env->store->open(f.record("a.txt"), {0, 100, 320, 44});
    settle(*f.env);
    auto controller = f.env->store->documentInteractionController();
    ASSERT_TRUE(controller && controller->optionsMenu());
    auto menu = controller->optionsMenu();
    // While the menu is shown it is in a window; after clean-up it must be detached from it.
    EXPECT_TRUE(menu->window());
    f.env->store->cleanFileVC();
    f.env->driver.advance(1);
    EXPECT_FALSE(f.env->store->documentInteractionController());
    EXPECT_FALSE(menu->window());
    // The recorder was never started: removing the menu chose no handler.
    EXPECT_FALSE(desktop.recordedArguments(0));
}
