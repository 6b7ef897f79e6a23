// Screenshots of the local folder store's screens and dialogs for a person to look at (written into the
// build folder), each checked for the view it must show.
#include "browser/tests/FolderTestSupport.h"

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/TextMetrics.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Writes the snapshot `name` and checks that it shows `view` over more than `share` of the view's frame.
void writeFolderSnapshot(const Driver& driver, const std::string& name, View& view, double share)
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
        writeFolderSnapshot(env.driver, std::string("my-files-") + idiom + ".png", *env.store->tableView(), 0.15);

        FileSet files{FileObject::fileWithPath(docs + "/elsewhere/notes.txt"),
                      FileObject::fileWithPath(docs + "/elsewhere/report.pdf")};
        ClipboardManager::sharedManager().copyFiles(files, FileSourceKind::LocalFolders,
                                                    FileObject::folderWithPath(docs + "/elsewhere"));
        env.store->prepareToPasteFromClipBoard();
        auto question = env.store->pasteQuestionModalView();
        ASSERT_TRUE(question->isShow());
        EXPECT_EQ("notes.txt\nreport.pdf\n", question->textView()->text());
        env.driver.advance(1);
        writeFolderSnapshot(env.driver, std::string("paste-question-") + idiom + ".png", *question, 0.5);
        question->hide();

        auto addFile = env.store->addFileModalView();
        addFile->show();
        env.driver.advance(1);
        writeFolderSnapshot(env.driver, std::string("add-file-dialog-") + idiom + ".png", *addFile, 0.5);
    }
}

// A listing with a name in each of the world's main scripts: every name is drawn with glyphs of an
// installed font (pango finds none of its characters without one, which would show as boxes) and its
// label has ink where the name stands.
TEST(FolderVCSnapshot, NamesInEveryScript)
{
    const std::vector<std::string> names = {
        "Отчёт за год.txt",        "会議の議事録.txt", "财务报告.txt",      "회의록.txt",
        "تقرير سنوي.txt",          "דוח שנתי.txt",     "वार्षिक रिपोर्ट.txt", "รายงานประจำปี.txt",
        "Holiday 🏖️🎉.txt", "Αναφορά.txt",
    };
    for (auto [options, idiom] : {std::pair{Driver::pad(), "pad"}, std::pair{Driver::phone(), "phone"}}) {
        SCOPED_TRACE(idiom);
        TempContainer box;
        const std::string docs = box.home() + "/Documents";
        for (const auto& name : names) writeFile(docs + "/" + name, name);
        FolderEnvironment env(options, FolderVC::create(FileObject::folderWithPath(docs), true));
        env.driver.advance(1);
        useRendererForSnapshots();
        const std::string path = snapshotPath(std::string("names-in-every-script-") + idiom + ".png");
        ASSERT_TRUE(env.driver.snapshot(path));
        auto drawn = Bitmap::decodeFile(path);
        ASSERT_TRUE(drawn);

        std::vector<std::string> shown;
        for (const auto& cell : env.store->tableView()->visibleCells()) {
            auto fileCell = std::dynamic_pointer_cast<FileCell>(cell);
            ASSERT_TRUE(fileCell);
            auto label = fileCell->fileLabel();
            shown.push_back(label->text());
            EXPECT_EQ(0, TextMetrics::unknownGlyphCount(label->text(), label->effectiveFont())) << label->text();
            // Dark ink on the row's light background, within the drawn text.
            const Rect frame = env.driver.frameInWindow(*label);
            const Size text = TextMetrics::sizeOf(label->text(), label->effectiveFont());
            int ink = 0;
            for (int x = int(frame.x()); x < int(frame.x() + std::min(text.width, frame.width())); ++x)
                for (int y = int(frame.y()); y < int(frame.maxY()); ++y)
                    if (drawn->pixel(x, y).r < 0.5) ++ink;
            EXPECT_GT(ink, 10) << label->text();
        }
        EXPECT_GE(shown.size(), 7u) << "most of the names are on the screen";
        for (const auto& name : shown) EXPECT_NE(names.end(), std::find(names.begin(), names.end(), name)) << name;
    }
}
