// Screenshots of the sharing screens for a person to look at (written into the build folder), each
// checked for the screen it must show over the browser: the mail composer, the open-in menu, its
// preview, and the password prompt.
#include "browser/tests/FolderTestSupport.h"

#include "shell/TextFieldCatagory.h"

#include "platform/services/DocumentInteractionController.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/PreviewController.h"
#include "platform/services/tests/DesktopFixture.h"
#include "platform/services/tests/MailAccountFixture.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Writes the snapshot `name` and checks that it shows `view` over most of the view's frame.
void writeSharingSnapshot(const Driver& driver, const std::string& name, View& view, double share)
{
    auto picture = snapshotPicture(driver, name);
    ASSERT_TRUE(picture) << name;
    EXPECT_GT(shownShare(driver, view, *picture), share) << name;
}

struct Folder {
    explicit Folder(DriverOptions options)
    {
        docs = box.home() + "/Documents";
        EXPECT_TRUE(FileManager::createFolder(docs + "/Photos"));
        writeFile(docs + "/notes.txt", "Shopping\n- bread\n- milk\n- tea\n");
        writeFile(docs + "/report.zip", std::string(30000, 'z'));
        writeFile(docs + "/holiday.jpg", std::string(120000, 'j'));
        env = std::make_unique<FolderEnvironment>(options, FolderVC::create(FileObject::folderWithPath(docs), true));
    }
    TempContainer box;
    std::string docs;
    std::unique_ptr<FolderEnvironment> env;
};

} // namespace

TEST(FileVCSharingSnapshot, MailComposer)
{
    MailAccountFixture account("smtp://127.0.0.1:9");
    for (auto options : {Driver::pad(), Driver::phone()}) {
        const bool pad = options.idiom == UserInterfaceIdiom::Pad;
        Folder f(options);
        selectRows(*f.env->store, {"notes.txt", "report.zip", "holiday.jpg", "Photos"});
        f.env->store->sendMail(f.env->store->selectedFiles());
        settle(*f.env);
        f.env->driver.advance(1);
        auto root = f.env->driver.window().rootViewController();
        auto composer = std::dynamic_pointer_cast<MailComposeViewController>(root->presentedViewController());
        ASSERT_TRUE(composer);
        composer->toField()->setText("friend@example.org");
        f.env->driver.layout();
        writeSharingSnapshot(f.env->driver, std::string("sharing-composer-") + (pad ? "pad" : "phone") + ".png",
                             *composer->view(), 0.5);
    }
}

TEST(FileVCSharingSnapshot, OpenInMenuAndPreview)
{
    DesktopFixture desktop;
    desktop.setGlobs("50:text/plain:*.txt\n");
    desktop.addEntry("data", "editor.desktop", "Text Editor", "editor %f", "text/plain;");
    desktop.addEntry("data", "viewer.desktop", "Document Viewer", "viewer %U", "text/plain;");
    for (auto options : {Driver::pad(), Driver::phone()}) {
        const std::string idiom = options.idiom == UserInterfaceIdiom::Pad ? "pad" : "phone";
        Folder f(options);
        f.env->store->open(FileObject::fileWithPath(f.docs + "/notes.txt"), {0, 150, 320, 44});
        settle(*f.env);
        f.env->driver.advance(1);
        auto controller = f.env->store->documentInteractionController();
        ASSERT_TRUE(controller && controller->optionsMenu());
        writeSharingSnapshot(f.env->driver, "sharing-open-in-" + idiom + ".png", *controller->optionsMenu(), 0.5);

        f.env->driver.tap(*controller->optionsMenu()->buttons()[2]); // "Preview"
        f.env->driver.advance(1);
        settle(*f.env);
        f.env->driver.advance(1);
        // Presented by the view controller the browser names for it.
        auto presenter = f.env->store->documentInteractionControllerViewControllerForPreview(*controller);
        ASSERT_TRUE(presenter);
        auto previewer = std::dynamic_pointer_cast<PreviewController>(presenter->presentedViewController());
        ASSERT_TRUE(previewer);
        writeSharingSnapshot(f.env->driver, "sharing-preview-" + idiom + ".png", *previewer->view(), 0.5);
    }
}

TEST(FileVCSharingSnapshot, PasswordPrompt)
{
    Folder f(Driver::pad());
    f.env->store->showPasswordModalViewToZip(FileSet{});
    ASSERT_TRUE(f.env->driver.typeText("secret"));
    f.env->driver.layout();
    writeSharingSnapshot(f.env->driver, "sharing-password-pad.png", *f.env->store->passwordModalView(), 0.5);
}
