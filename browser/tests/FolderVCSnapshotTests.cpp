// Screenshots of the local folder store's screens and dialogs for a person to look at (written into the
// build folder), each checked for the view it must show.
#include "browser/tests/FolderTestSupport.h"

#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Writes the snapshot `name` and checks that it shows `view` over more than `share` of the view's frame.
void writeSnapshot(const Driver& driver, const std::string& name, View& view, double share)
{
    auto picture = snapshotPicture(driver, name);
    ASSERT_TRUE(picture) << name;
    EXPECT_GT(shownShare(driver, view, *picture), share) << name;
}

} // namespace

TEST(FolderVCSnapshot, MyFilesTheOverwriteQuestionAndTheAddFileDialog)
{
    for (auto [options, idiom] : {std::pair{Driver::pad(), "pad"}, std::pair{Driver::phone(), "phone"}}) {
        TempContainer box;
        const std::string docs = box.home() + "/Documents";
        for (const char* folder : {"Projects", "Inbox ", ".XFolder", "elsewhere"})
            ASSERT_TRUE(FileManager::createFolder(docs + "/" + folder));
        for (const char* file : {"report.pdf", "notes.txt", "holiday.jpg", "Backup.zip", "BoxUsernameInfo.bin"})
            writeFile(docs + "/" + file, file);
        writeFile(docs + "/elsewhere/notes.txt", "other notes");
        writeFile(docs + "/elsewhere/report.pdf", "other report");
        FolderEnvironment env(options, FolderVC::create(FileObject::folderWithPath(docs), true));
        env.driver.advance(1);
        EXPECT_EQ("Backup.zip Projects elsewhere holiday.jpg notes.txt report.pdf", sortedListing(*env.store));
        writeSnapshot(env.driver, std::string("my-files-") + idiom + ".png", *env.store->tableView(), 0.15);

        FileSet files{FileObject::fileWithPath(docs + "/elsewhere/notes.txt"),
                      FileObject::fileWithPath(docs + "/elsewhere/report.pdf")};
        ClipboardManager::sharedManager().copyFiles(files, FileSourceKind::LocalFolders,
                                                    FileObject::folderWithPath(docs + "/elsewhere"));
        env.store->prepareToPasteFromClipBoard();
        auto question = env.store->pasteQuestionModalView();
        ASSERT_TRUE(question->isShow());
        EXPECT_EQ("notes.txt\nreport.pdf\n", question->textView()->text());
        env.driver.advance(1);
        writeSnapshot(env.driver, std::string("paste-question-") + idiom + ".png", *question, 0.5);
        question->hide();

        auto addFile = env.store->addFileModalView();
        addFile->show();
        env.driver.advance(1);
        writeSnapshot(env.driver, std::string("add-file-dialog-") + idiom + ".png", *addFile, 0.5);
    }
}
