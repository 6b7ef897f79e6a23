/*
 * Exercises the local folder browser's file work: pasting from the clipboard (copy, cut, and
 * records from another store's source delegate), copy names, rename, remove, new files and folders
 * on taken names, the names My Files hides, free space, and work that ends after the views are
 * gone. Each test builds a TempContainer, writes a tree, opens a browser on one folder, calls one
 * browser method and then settle so the queued work and its reports run. It then compares the disk
 * (names, treeSnapshot) with the browser's listing (sortedListing), the quick message, the
 * captured log and the progress overlay. The clipboard is the shared
 * ClipboardManager::sharedManager, so each test fills it itself right before
 * prepareToPasteFromClipBoard.
 */
#include "browser/XFolderVC.h"
#include "browser/tests/FolderTestSupport.h"

#include "shell/QuickMessage.h"

#include "core/ClipboardSourceDelegate.h"
#include "core/Utf8.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

// Lists the folder's names sorted and joined by single spaces, so a whole folder compares as one
// string. An empty folder gives "", and a folder that cannot be listed gives "<error>", which
// matches no real listing.
std::string names(const std::string& folder)
{
    auto list = FileManager::contentsOfDirectory(folder);
    if (!list) return "<error>";
    std::sort(list->begin(), list->end());
    std::string out;
    for (const auto& name : *list) out += (out.empty() ? "" : " ") + name;
    return out;
}

std::shared_ptr<FolderVC> folderVC(const std::string& path)
{
    return FolderVC::create(FileObject::folderWithPath(path), true);
}

// Puts local records on the clipboard as a browser of `folder` would.
void clipItems(const std::string& folder, const std::vector<std::string>& items, ClipboardMode mode,
               FileSourceKind source = FileSourceKind::LocalFolders)
{
    // Each record is marked a folder when FileManager::isFolder says its path is one, as a listing
    // would mark it, so the paste treats a folder (or a link to one) as a folder.
    FileSet files;
    for (const auto& item : items) {
        auto file = FileObject::fileWithPath(folder + "/" + item);
        file->setIsFolder(FileManager::isFolder(folder + "/" + item));
        files.insert(file);
    }
    auto& clipboard = ClipboardManager::sharedManager();
    // The folder is passed as the clipboard's origin in both modes; any mode other than Copy is
    // treated as a cut.
    if (mode == ClipboardMode::Copy) clipboard.copyFiles(files, source, FileObject::folderWithPath(folder));
    else clipboard.cutFiles(files, source, FileObject::folderWithPath(folder));
}

enum class EntryKind { File, Folder, Link };
enum class Name { Free, Listed, OnDiskOnly };
// The values are the indexes of the paste question's buttons, which the test taps as
// btns()[size_t(answer)].
enum class Answer { Overwrite = 0, CopyOfFile = 1, Skip = 2 };

const char* text(EntryKind k)
{
    return k == EntryKind::File ? "file" : k == EntryKind::Folder ? "folder" : "link";
}
const char* text(Name n)
{
    return n == Name::Free ? "free" : n == Name::Listed ? "listed" : "on disk only";
}
const char* text(Answer a)
{
    return a == Answer::Overwrite ? "Overwrite" : a == Answer::CopyOfFile ? "Copy of File" : "Skip";
}

} // namespace

// Copy and cut of a file, a folder (holding a link) and a link to an outside folder, onto a free name, a
// listed name (each answer of the question) and a name on disk that the listing does not show.
TEST(FolderVC, PasteOntoFreeListedAndUnlistedNames)
{
    for (auto mode : {ClipboardMode::Copy, ClipboardMode::Cut}) {
        for (auto kind : {EntryKind::File, EntryKind::Folder, EntryKind::Link}) {
            for (auto name : {Name::Free, Name::Listed, Name::OnDiskOnly}) {
                for (auto answer : {Answer::Overwrite, Answer::CopyOfFile, Answer::Skip}) {
                    // Only a listed name brings the question, so free and unlisted names run once
                    // with Overwrite. That gives 2 modes × 3 kinds × (1 + 3 + 1) = 30 cases.
                    if (name != Name::Listed && answer != Answer::Overwrite) continue; // no question asked
                    SCOPED_TRACE(std::string(mode == ClipboardMode::Copy ? "copy " : "cut ") + text(kind) + " onto " +
                                 text(name) + (name == Name::Listed ? std::string(" ") + text(answer) : ""));
                    TempContainer box;
                    const std::string docs = box.home() + "/Documents", src = docs + "/src", dst = docs + "/dst";
                    ASSERT_TRUE(FileManager::createFolder(src));
                    ASSERT_TRUE(FileManager::createFolder(dst));
                    ASSERT_TRUE(FileManager::createFolder(box.home() + "/outside"));
                    writeFile(box.home() + "/outside/o.txt", "outside");
                    // The item is a plain file, a folder holding a file and a relative link to it,
                    // or a link to the outside folder.
                    if (kind == EntryKind::File) writeFile(src + "/item", "new");
                    if (kind == EntryKind::Folder) {
                        ASSERT_TRUE(FileManager::createFolder(src + "/item/sub"));
                        writeFile(src + "/item/sub/f", "new");
                        makeLink("sub/f", src + "/item/l");
                    }
                    // The relative target resolves from src: "../" is Documents and
                    // "../../outside" is the container's outside folder.
                    if (kind == EntryKind::Link) makeLink("../../outside", src + "/item");
                    // Occupies the name "item" in dst with a folder holding old.txt, so a paste
                    // has something to clash with or replace.
                    auto makeOld = [&] {
                        ASSERT_TRUE(FileManager::createFolder(dst + "/item"));
                        writeFile(dst + "/item/old.txt", "old");
                    };
                    if (name == Name::Listed) makeOld();

                    // A name made before this line is in the browser's listing; one made after it
                    // is on disk only.
                    FolderEnvironment env(Driver::pad(), folderVC(dst));
                    LogCapture log;
                    if (name == Name::OnDiskOnly) makeOld();
                    // Taken before the paste so the pasted tree, both folders and the outside
                    // folder can be compared with their earlier state.
                    const std::string item = treeSnapshot(src + "/item");
                    const std::string srcBefore = treeSnapshot(src), dstBefore = treeSnapshot(dst);
                    const std::string outside = treeSnapshot(box.home() + "/outside");

                    clipItems(src, {"item"}, mode);
                    env.store->prepareToPasteFromClipBoard();
                    auto question = env.store->pasteQuestionModalView();
                    ASSERT_EQ(name == Name::Listed, question->isShow());
                    if (question->isShow()) env.driver.tap(*question->btns()[size_t(answer)]);
                    settle(env);

                    // An unlisted name on disk makes the paste fail with one log line and a
                    // message; a skip changes nothing, and neither does a failure.
                    const bool fails = name == Name::OnDiskOnly;
                    const bool skipped = name == Name::Listed && answer == Answer::Skip;
                    // "Copy of File " is put before the whole name; "item" has no extension to
                    // keep after it.
                    const std::string pastedAs =
                        name == Name::Listed && answer == Answer::CopyOfFile ? "Copy of File item" : "item";
                    EXPECT_FALSE(env.hud->isShowing());
                    EXPECT_EQ(fails ? "Failed to copy some files" : "", env.quickMessage->label()->text());
                    EXPECT_EQ(fails ? 1u : 0u, log.lines().size());
                    // Copying or cutting a link to the outside folder must leave that folder's
                    // content as it was.
                    EXPECT_EQ(outside, treeSnapshot(box.home() + "/outside"));
                    if (fails || skipped) {
                        EXPECT_EQ(srcBefore, treeSnapshot(src));
                        EXPECT_EQ(dstBefore, treeSnapshot(dst));
                    } else {
                        EXPECT_EQ(item, treeSnapshot(dst + "/" + pastedAs));
                        // Overwrite leaves only the pasted item in dst, while "Copy of File" keeps
                        // the old one beside it.
                        EXPECT_EQ(pastedAs == "item" ? "item" : "Copy of File item item", names(dst));
                        // A cut moves the item, so src ends empty; a copy keeps it there.
                        EXPECT_EQ(mode == ClipboardMode::Cut ? "" : "item", names(src));
                        if (pastedAs != "item") {
                            EXPECT_EQ("old", FileManager::readFile(dst + "/item/old.txt").value());
                        }
                        // The browser lists the folder again after the paste, so its listing
                        // equals the disk.
                        EXPECT_EQ(names(dst), sortedListing(*env.store)); // listed again
                    }
                    // A cut that succeeded (a skip counts) empties the clipboard; a failure keeps it.
                    const bool cleared = mode == ClipboardMode::Cut && !fails;
                    EXPECT_EQ(cleared, ClipboardManager::sharedManager().isFree());
                }
            }
        }
    }
}

// Copying a file into its own folder needs no question. When "Copy of File a.txt" is taken, the
// number goes before the extension, giving "Copy of File a 1.txt", and the older copy keeps its
// content.
TEST(FolderVC, CopyIntoItsOwnFolderGetsACopyName)
{
    TempContainer box;
    const std::string docs = box.home() + "/Documents";
    writeFile(docs + "/a.txt", "a");
    writeFile(docs + "/Copy of File a.txt", "old copy");
    FolderEnvironment env(Driver::pad(), folderVC(docs));
    clipItems(docs, {"a.txt"}, ClipboardMode::Copy);
    env.store->prepareToPasteFromClipBoard();
    settle(env);
    EXPECT_EQ("Copy of File a 1.txt Copy of File a.txt a.txt", names(docs));
    EXPECT_EQ("a", FileManager::readFile(docs + "/Copy of File a 1.txt").value());
    EXPECT_EQ("old copy", FileManager::readFile(docs + "/Copy of File a.txt").value());
}

// A copy of a file with a long name (up to the 255-byte limit, in letters of two and three bytes) into
// its own folder gets a "Copy of File" name, then numbered ones, each shortened at the end of its stem so
// that it fits, never inside a letter, and keeping the extension.
TEST(FolderVC, CopyNamesOfLongNamesFitTheNameLimit)
{
    // Byte counts of the names: 247 + 4 = 251, 124 × 2 + 4 = 252, 80 × 3 + 4 = 244, and 255 with
    // no extension. Each is close enough to 255 that "Copy of File " must be made to fit by
    // shortening the stem.
    const struct {
        const char* what;
        std::string name;
    } rows[] = {
        {"ASCII, 251 bytes", std::string(247, 'a') + ".txt"},
        {"two-byte letters, 252 bytes",
         [] {
             std::string stem;
             for (int i = 0; i < 124; ++i) stem += "\xc3\xa9"; // é
             return stem + ".txt";
         }()},
        {"three-byte letters, 244 bytes",
         [] {
             std::string stem;
             for (int i = 0; i < 80; ++i) stem += "\xe2\x82\xac"; // €
             return stem + ".txt";
         }()},
        {"no extension, 255 bytes", std::string(255, 'b')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempContainer box;
        const std::string docs = box.home() + "/Documents";
        writeFile(docs + "/" + row.name, "original");
        FolderEnvironment env(Driver::pad(), folderVC(docs));
        // Three copies of the same original; each round must end without a message, giving the
        // original plus three copies, which is four names.
        for (int copy = 0; copy < 3; ++copy) {
            clipItems(docs, {row.name}, ClipboardMode::Copy);
            env.store->prepareToPasteFromClipBoard();
            settle(env);
            EXPECT_EQ("", env.quickMessage->label()->text()) << "copy " << copy;
        }
        auto names = FileManager::contentsOfDirectory(docs).value();
        EXPECT_EQ(4u, names.size());
        for (const auto& name : names) {
            EXPECT_LE(name.size(), 255u) << name;
            // A cut inside a two- or three-byte letter would leave invalid UTF-8, so every name
            // must still decode.
            EXPECT_TRUE(isValidUtf8(name)) << name;
            EXPECT_EQ("original", FileManager::readFile(docs + "/" + name).value());
            if (name != row.name) {
                EXPECT_EQ(0u, name.rfind("Copy of File ", 0)) << name;
            }
            // Where the original ended in ".txt", every copy must still end in it after
            // shortening.
            if (row.name.size() > 4 && row.name.substr(row.name.size() - 4) == ".txt") {
                EXPECT_EQ(".txt", name.substr(name.size() - 4)) << name;
            }
        }
    }
}

TEST(FolderVC, FolderNeverGoesIntoItselfAndATargetHoldingTheSourceIsRefused)
{
    // Each case's paths are relative to Documents, and "" stands for Documents itself.
    struct Case {
        const char* what;
        std::string shown; // relative to Documents
        std::string source; // the clipped item's folder
        std::string item;
        bool overwrite;
    };
    const Case cases[] = {
        {"copy A into its sub-folder", "A/sub", "", "A", false},
        {"cut A into its sub-folder", "A/sub", "", "A", false},
        // Documents/A/sub/A pasted over Documents/A, which holds it.
        {"overwrite a folder holding the source", "", "A/sub", "A", true},
    };
    // Every case runs in both modes, so the first two cases each run as a copy and as a cut.
    for (auto mode : {ClipboardMode::Copy, ClipboardMode::Cut}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mode == ClipboardMode::Cut ? " (cut)" : ""));
            TempContainer box;
            const std::string docs = box.home() + "/Documents";
            // The tree holds Documents/A/sub/A, so A/sub already lists an A and the last case has
            // a source inside the folder it would overwrite.
            ASSERT_TRUE(FileManager::createFolder(docs + "/A/sub/A"));
            writeFile(docs + "/A/f", "f");
            const std::string before = treeSnapshot(docs);
            FolderEnvironment env(Driver::pad(), folderVC(docs + (c.shown.empty() ? "" : "/" + c.shown)));
            LogCapture log;
            clipItems(docs + (c.source.empty() ? "" : "/" + c.source), {c.item}, mode);
            env.store->prepareToPasteFromClipBoard();
            auto question = env.store->pasteQuestionModalView();
            // The question comes only when the name is listed; index 0 is Overwrite and index 1 is
            // Copy of File.
            if (question->isShow()) env.driver.tap(*question->btns()[c.overwrite ? 0 : 1]);
            settle(env);
            // Both refusals must leave the whole tree as it was and report the failure.
            if (c.overwrite || c.shown == "A/sub") {
                EXPECT_EQ(before, treeSnapshot(docs));
                EXPECT_EQ("Failed to copy some files", env.quickMessage->label()->text());
            }
        }
    }
}

TEST(FolderVC, RenameOnlyOntoAFreeSafeName)
{
    struct Case {
        std::string from;
        std::string to;
        bool ok;
        std::string after;
    };
    // "b.txt" is refused because the name is taken; "../a.txt", "" and ".." are refused as unsafe
    // names. Only "NOTES" renames.
    const Case cases[] = {
        {"README", "NOTES", true, "NOTES a.txt b.txt"},     {"a.txt", "b.txt", false, "README a.txt b.txt"}, // taken
        {"a.txt", "../a.txt", false, "README a.txt b.txt"}, {"a.txt", "", false, "README a.txt b.txt"},
        {"a.txt", "..", false, "README a.txt b.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " -> '" + c.to + "'");
        TempContainer box;
        const std::string dir = box.home() + "/Documents/d";
        ASSERT_TRUE(FileManager::createFolder(dir));
        for (const char* n : {"README", "a.txt", "b.txt"}) writeFile(dir + "/" + n, n);
        FolderEnvironment env(Driver::pad(), folderVC(dir));
        LogCapture log;
        env.store->renameFileWithProgress(FileObject::fileWithPath(dir + "/" + c.from), c.to);
        settle(env);
        EXPECT_EQ(c.after, names(dir));
        // The listing must match the disk after both an accepted and a refused rename.
        EXPECT_EQ(c.after, sortedListing(*env.store));
        EXPECT_FALSE(env.hud->isShowing());
        if (c.ok) {
            EXPECT_EQ("README", FileManager::readFile(dir + "/NOTES").value());
        }
        // Only the unsafe names are expected to log exactly one line; the log of the taken-name
        // case is not checked.
        if (c.to.find('/') != std::string::npos || c.to.empty() || c.to == "..") {
            EXPECT_EQ(1u, log.lines().size());
        }
    }
}

TEST(FolderVC, RemoveReportsWhetherAnythingIsLeft)
{
    struct Case {
        const char* what;
        std::vector<std::string> items;
        bool injectFailure; // the first removal step fails
        std::string after;
        bool reloaded;
    };
    // "gone" is listed when the browser opens but unlinked before the removal, so removing it
    // counts as done and the folder is reloaded.
    const Case cases[] = {
        {"a file", {"f"}, false, "d l", true},
        {"a folder with all it holds", {"d"}, false, "f l", true},
        {"a link to an outside folder, whose files stay", {"l"}, false, "d f", true},
        {"already gone", {"gone"}, false, "d f l", true},
        {"a removal that fails", {"f"}, true, "d f l", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempContainer box;
        const std::string dir = box.home() + "/Documents/x", outside = box.home() + "/outside";
        // The folder d holds a sub-folder, and l links to a folder outside, so recursion into
        // folders and into links is both checked.
        ASSERT_TRUE(FileManager::createFolder(dir + "/d/sub"));
        ASSERT_TRUE(FileManager::createFolder(outside));
        writeFile(outside + "/keep.txt", "keep");
        writeFile(dir + "/d/sub/g", "g");
        writeFile(dir + "/f", "f");
        makeLink(outside, dir + "/l");
        writeFile(dir + "/gone", "");
        FolderEnvironment env(Driver::pad(), folderVC(dir));
        LogCapture log;
        ASSERT_EQ(0, ::unlink((dir + "/gone").c_str())); // listed, but gone by the time it is removed
        selectRows(*env.store, c.items);
        // No progress action is open before the removal starts.
        const int before = env.store->progressActionCounter();
        EXPECT_EQ(0, before);
        // The fault plan makes the first file-system step fail with EACCES, so nothing is removed
        // and the browser does not list again.
        if (c.injectFailure) FileManager::setFaultPlanForTesting({{1, EACCES}});
        env.store->deleteSelectedFilesWithProgress();
        settle(env);
        // Cleared right after settle so that the checks below read the disk without injected
        // faults.
        FileManager::setFaultPlanForTesting({});
        EXPECT_EQ(c.after, names(dir));
        // Without a reload the listing stays the one read at the start, which still has "gone".
        EXPECT_EQ(c.reloaded ? c.after : "d f gone l", sortedListing(*env.store));
        // Removing the link l must not remove the files of the folder it points to.
        EXPECT_EQ("keep", FileManager::readFile(outside + "/keep.txt").value());
        EXPECT_FALSE(env.hud->isShowing());
    }
}

TEST(FolderVC, NewFileAndFolderOnATakenNameGoOnNumbering)
{
    TempContainer box;
    const std::string dir = box.home() + "/Documents/n";
    ASSERT_TRUE(FileManager::createFolder(dir));
    FolderEnvironment env(Driver::pad(), folderVC(dir));
    LogCapture log;
    // Made after the listing: the browser picks these names, the disk has them.
    writeFile(dir + "/text.txt", "mine");
    ASSERT_TRUE(FileManager::createFolder(dir + "/New Folder"));
    writeFile(dir + "/New Folder/keep", "keep");
    writeFile(dir + "/New Folder 1", "a file");

    // "text.txt" is taken, so the new file becomes "text 1.txt", with its number before the
    // extension.
    env.store->newFileWithProgress("text.txt", " ");
    settle(env);
    // "New Folder 1" is a file, so the new folder goes on to "New Folder 2" instead of using that
    // name.
    env.store->newFolderWithProgress("New Folder");
    settle(env);
    EXPECT_EQ("New Folder New Folder 1 New Folder 2 text 1.txt text.txt", names(dir));
    EXPECT_EQ("mine", FileManager::readFile(dir + "/text.txt").value());
    EXPECT_EQ(" ", FileManager::readFile(dir + "/text 1.txt").value());
    EXPECT_EQ("keep", names(dir + "/New Folder"));
    EXPECT_EQ("", names(dir + "/New Folder 2"));
    EXPECT_EQ(names(dir), sortedListing(*env.store));

    // The add button picks the next listed number itself.
    env.store->newDocBtnClick(*std::dynamic_pointer_cast<Button>(env.store->addFilesBtnsView()->subviews()[0]));
    settle(env);
    EXPECT_EQ(" ", FileManager::readFile(dir + "/text 2.txt").value());

    // Unsafe names create nothing.
    for (const char* bad : {"", "..", "a/b"}) {
        env.store->newFolderWithProgress(bad);
        env.store->newFileWithProgress(bad, "x");
        settle(env);
    }
    EXPECT_EQ("New Folder New Folder 1 New Folder 2 text 1.txt text 2.txt text.txt", names(dir));
}

TEST(FolderVC, MyFilesHidesTheApplicationsOwnNamesOnlyAtItsRoot)
{
    TempContainer box;
    const std::string docs = box.home() + "/Documents";
    // "Inbox " has a trailing space, while "Inbox" has none and stays visible.
    for (const char* folder : {"Inbox ", ".XFolder", "Inbox", "sub"})
        ASSERT_TRUE(FileManager::createFolder(docs + "/" + folder));
    writeFile(docs + "/BoxUsernameInfo.bin", "box");
    writeFile(docs + "/.hidden", "h");
    writeFile(docs + "/sub/BoxUsernameInfo.bin", "box");
    makeLink("sub", docs + "/toSub");
    makeLink("nowhere", docs + "/dangling");

    FolderEnvironment env(Driver::pad(), folderVC(docs));
    // At My Files' root, "Inbox ", ".XFolder" and "BoxUsernameInfo.bin" are left out; other dot
    // names such as ".hidden" are listed.
    EXPECT_EQ(".hidden Inbox dangling sub toSub", sortedListing(*env.store));
    std::string folders;
    for (const auto& file : *env.store->currentFileList())
        if (file->isFolder()) folders += file->displayName() + " ";
    // A link to a folder is listed as a folder, and a dangling link is listed but not as a folder.
    EXPECT_NE(std::string::npos, folders.find("toSub"));
    EXPECT_EQ(std::string::npos, folders.find("dangling"));
    EXPECT_GT(env.store->freeSpace(), 0);
    EXPECT_EQ(FileSourceKind::LocalFolders, env.store->fileSource());
    EXPECT_TRUE(env.store->canWorkWithArchives());

    // Below the root the same file name is listed.
    env.store->setCurrentFolder(FileObject::folderWithPath(docs + "/sub"));
    settle(env);
    EXPECT_EQ("BoxUsernameInfo.bin", sortedListing(*env.store));
    // A missing folder gives an empty list, not a missing one.
    env.store->setCurrentFolder(FileObject::folderWithPath(docs + "/missing"));
    settle(env);
    ASSERT_TRUE(env.store->currentFileList());
    EXPECT_TRUE(env.store->currentFileList()->empty());

    // The XFolder's screen hides nothing at its root.
    writeFile(docs + "/.XFolder/BoxUsernameInfo.bin", "x");
    ASSERT_TRUE(FileManager::createFolder(docs + "/.XFolder/Inbox "));
    // The XFolder browser opened on .XFolder shows the names My Files would hide.
    BasicBrowserEnvironment<XFolderVC> xenv(Driver::pad(),
                                            XFolderVC::create(FileObject::folderWithPath(docs + "/.XFolder"), true));
    EXPECT_EQ("BoxUsernameInfo.bin Inbox ", sortedListing(*xenv.store));
}

// The names My Files hides are taken there: a rename onto one is refused, a new folder or file of that
// name is numbered, and a paste of that name asks first and never overwrites the hidden item.
// A file system of exactly `bytes` free bytes at `folder`, mounted in a mount namespace of this thread
// alone; false where the system does not let this process mount one.
bool mountSmallFileSystem(const std::string& folder, const std::string& bytes)
{
    // A new mount namespace keeps the tmpfs mount away from the rest of the system; it fails
    // without the privilege to unshare.
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Marks every mount private, recursively, so the mount below does not spread back to the
    // parent namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    // tmpfs with "size=1m" holds 1024 × 1024 bytes, all of them free while empty, which is the
    // exact number the test expects.
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + bytes).c_str()) == 0;
}

// "Free:" tells the free space of the file system the shown folder is on, also through a link to a
// folder on another file system.
TEST(FolderVC, FreeSpaceIsOfTheShownFoldersFileSystem)
{
    TempContainer box;
    const std::string docs = box.home() + "/Documents";
    const std::string small = box.home() + "/small";
    ASSERT_TRUE(FileManager::createFolder(small));
    // Skipped, not failed, where the process may not mount.
    if (!mountSmallFileSystem(small, "1m")) GTEST_SKIP() << "cannot mount a file system here";
    ASSERT_TRUE(FileManager::createFolder(small + "/inside"));
    // The link puts the small file system inside Documents, so the shown folder's path stays under
    // My Files.
    makeLink(small, docs + "/elsewhere");
    FolderEnvironment env(Driver::pad(), folderVC(docs));
    EXPECT_NE(1024 * 1024, env.store->freeSpace()) << "My Files is on the container's file system";
    for (const std::string& shown : {docs + "/elsewhere", docs + "/elsewhere/inside"}) {
        SCOPED_TRACE(shown);
        env.store->setCurrentFolder(FileObject::folderWithPath(shown));
        settle(env);
        // Both the link itself and a folder below it report the small file system's space, so the
        // space follows the path the link resolves to.
        EXPECT_EQ(1024 * 1024, env.store->freeSpace());
        // 1,048,576 bytes read as "1.00 MB", so a megabyte here is 1024 × 1024 bytes.
        EXPECT_EQ("Free: 1.00 MB", env.store->freeSpaceLabel()->text());
    }
    ::umount2(small.c_str(), MNT_DETACH);
}

TEST(FolderVC, NamesMyFilesHidesAreTakenThere)
{
    TempContainer box;
    const std::string docs = box.home() + "/Documents";
    ASSERT_TRUE(FileManager::createFolder(docs + "/Inbox "));
    writeFile(docs + "/BoxUsernameInfo.bin", "{\"id\":\"42\"}");
    writeFile(docs + "/a.txt", "a");
    writeFile(docs + "/other/BoxUsernameInfo.bin", "the user's");
    writeFile(docs + "/other/Inbox ", "the user's too");
    FolderEnvironment env(Driver::pad(), folderVC(docs));
    // Taken before any attempt so that the hidden items can be shown untouched after every one.
    const std::string hidden = treeSnapshot(docs + "/BoxUsernameInfo.bin") + treeSnapshot(docs + "/Inbox ");

    for (const char* name : {"BoxUsernameInfo.bin", "Inbox ", ".XFolder"}) {
        SCOPED_TRACE(name);
        // A hidden name counts as in the folder, even ".XFolder", which does not exist in this
        // container.
        EXPECT_TRUE(env.store->isFileNameInCurrentFolder(name));
        env.store->renameFileWithProgress(FileObject::fileWithPath(docs + "/a.txt"), name);
        settle(env);
        EXPECT_EQ("a", readFile(docs + "/a.txt")) << "the file kept its name";
    }
    env.store->newFolderWithProgress("BoxUsernameInfo.bin");
    env.store->newFileWithProgress("Inbox ", " ");
    settle(env);
    // The number goes before ".bin", giving "BoxUsernameInfo 1.bin", and it is made as a folder
    // because a folder was asked for.
    EXPECT_TRUE(FileManager::isFolder(docs + "/BoxUsernameInfo 1.bin"));
    // "Inbox " has no extension, so " 1" is added after its trailing space, leaving two spaces.
    EXPECT_EQ(" ", readFile(docs + "/Inbox  1"));

    // Pasting the user's two files of those names: the question comes; Overwrite refuses them, "Copy of
    // File" gives them names of their own.
    auto& clipboard = ClipboardManager::sharedManager();
    const FileSet records = {FileObject::fileWithPath(docs + "/other/BoxUsernameInfo.bin"),
                             FileObject::fileWithPath(docs + "/other/Inbox ")};
    // The clipboard is filled again on each round; answer 0 is Overwrite and answer 1 is Copy of
    // File.
    for (const int answer : {0, 1}) {
        clipboard.copyFiles(records, FileSourceKind::LocalFolders, FileObject::folderWithPath(docs + "/other"));
        env.store->prepareToPasteFromClipBoard();
        auto question = env.store->pasteQuestionModalView();
        ASSERT_TRUE(question->isShow());
        env.store->modalViewClickedBtnAtIndex(*question, answer);
        settle(env);
        EXPECT_EQ(hidden, treeSnapshot(docs + "/BoxUsernameInfo.bin") + treeSnapshot(docs + "/Inbox "));
    }
    EXPECT_EQ("the user's", readFile(docs + "/Copy of File BoxUsernameInfo.bin"));
    EXPECT_EQ("the user's too", readFile(docs + "/Copy of File Inbox "));
    // The hidden names stay out of the listing while the numbered and copied items show.
    EXPECT_EQ("BoxUsernameInfo 1.bin Copy of File BoxUsernameInfo.bin Copy of File Inbox  Inbox  1 a.txt other",
              sortedListing(*env.store));
}

namespace {

// A store that owns the content of its records: writes "from <name>" at the path it is given.
class FakeSource : public std::enable_shared_from_this<FakeSource>, public ClipboardSourceDelegate {
public:
    // One line per request, the record's name with " overwriting" when asked to replace.
    std::vector<std::string> asked;
    // When false, the result is reported later through the main queue instead of inside the
    // request.
    bool answerAtOnce = true;

    void needPasteToFolderFile(const std::shared_ptr<FileObject>& file, const std::string& newPath,
                               bool overWrite) override
    {
        asked.push_back(file->displayName() + (overWrite ? " overwriting" : ""));
        // Folders are refused without writing anything.
        bool ok = !file->isFolder();
        if (ok) {
            // An overwrite removes what is at the path first, so createNewFile can make the file
            // again.
            if (overWrite) (void)FileManager::removeItem(newPath);
            ok = FileManager::createNewFile(newPath, "from " + file->displayName()).ok();
        }
        auto answer = [ok] {
            // Reports to the clipboard's destination delegate, if one is set when the answer runs.
            if (auto dest = ClipboardManager::sharedManager().destDelegate()) dest->fileDidPasteToFolder(ok);
        };
        if (answerAtOnce) answer();
        else mainQueue().async(answer);
    }
};

} // namespace

TEST(FolderVC, PasteFromAnotherStoreAsksItsSource)
{
    struct Case {
        const char* what;
        bool answerAtOnce;
        bool sourceGone;
        std::string asked; // what the source was asked to write
        std::string after;
    };
    // The unlisted name on disk and the folder always fail; a gone source fails everything.
    const Case cases[] = {
        {"a source answering at once", true, false, "free.txt; listed.txt overwriting; folder",
         "disk.txt=mine free.txt=from free.txt listed.txt=from listed.txt"},
        {"a source answering later", false, false, "free.txt; listed.txt overwriting; folder",
         "disk.txt=mine free.txt=from free.txt listed.txt=from listed.txt"},
        {"a gone source", true, true, "", "disk.txt=mine listed.txt=old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempContainer box;
        const std::string dir = box.home() + "/Documents/in";
        ASSERT_TRUE(FileManager::createFolder(dir));
        writeFile(dir + "/listed.txt", "old");
        FolderEnvironment env(Driver::pad(), folderVC(dir));
        writeFile(dir + "/disk.txt", "mine"); // not listed

        auto source = std::make_shared<FakeSource>();
        source->answerAtOnce = c.answerAtOnce;
        // Records of another store, known by ID and name only, with no local path.
        FileSet files{FileObject::fileWithID("1", "free.txt"), FileObject::fileWithID("2", "listed.txt"),
                      FileObject::fileWithID("3", "disk.txt"), FileObject::folderWithID("4", "folder")};
        auto& clipboard = ClipboardManager::sharedManager();
        // The "/" folder stands as the other store's origin for the records.
        clipboard.cutFiles(files, FileSourceKind::Dropbox, FileObject::folderWithPath("/"));
        // Without a source delegate nothing can be asked, so every record fails.
        if (!c.sourceGone) clipboard.setSourceDelegate(source);

        env.store->prepareToPasteFromClipBoard();
        auto question = env.store->pasteQuestionModalView();
        ASSERT_TRUE(question->isShow());
        // Only listed.txt is in the listing, so only it is named in the question.
        EXPECT_EQ("listed.txt\n", question->textView()->text());
        env.store->modalViewClickedBtnAtIndex(*question, 0); // Overwrite
        // Every report comes through the main queue, after the paste loop handed over every record.
        EXPECT_EQ(4, env.store->progressActionCounter());
        settle(env);
        EXPECT_EQ(0, env.store->progressActionCounter());
        EXPECT_FALSE(env.hud->isShowing());
        std::string asked;
        for (const auto& line : source->asked) asked += (asked.empty() ? "" : "; ") + line;
        EXPECT_EQ(c.asked, asked);
        std::string after;
        // Reads the folder back with content, and "<folder>" where readFile gives nothing.
        auto list = *FileManager::contentsOfDirectory(dir);
        std::sort(list.begin(), list.end());
        for (const auto& name : list) {
            auto content = FileManager::readFile(dir + "/" + name);
            after += (after.empty() ? "" : " ") + name + "=" + (content ? *content : "<folder>");
        }
        EXPECT_EQ(c.after, after);
        EXPECT_EQ("Failed to copy some files", env.quickMessage->label()->text());
        // A paste from another store is a copy: the records stay for another paste.
        EXPECT_EQ(ClipboardMode::Copy, clipboard.mode());
        EXPECT_EQ(4u, clipboard.files().size());
    }
}

TEST(FolderVC, WorkFinishingAfterTheViewsAreGoneStillReportsAndHidesTheOverlay)
{
    TempContainer box;
    const std::string dir = box.home() + "/Documents/w";
    ASSERT_TRUE(FileManager::createFolder(dir));
    FolderEnvironment env(Driver::pad(), folderVC(dir));
    // Watches whether the browser outlives its last outside reference.
    std::weak_ptr<FolderVC> weak = env.store;
    env.store->newFolderWithProgress("New Folder");
    env.master->popViewController(false);
    env.store->cleanFileVC();
    env.store.reset();
    // The queued new-folder work still holds the browser after the environment let go of it.
    EXPECT_FALSE(weak.expired()); // the work holds the browser until it has reported
    waitForGlobalQueues();
    env.driver.layout();
    // Once the work has run and the driver has laid out, the last reference is gone; the folder
    // was still made and the overlay hidden.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(FileManager::isFolder(dir + "/New Folder"));
    EXPECT_FALSE(env.hud->isShowing());
}

// A listing that returns for a browser that is gone ends only that browser's use of the overlay: another
// screen's download that still runs keeps it up.
TEST(FolderVC, AListingForAGoneBrowserLeavesAnotherUsersOverlayUp)
{
    TempContainer box;
    const std::string dir = box.home() + "/Documents/w";
    ASSERT_TRUE(FileManager::createFolder(dir));
    FolderEnvironment env(Driver::pad(), folderVC(dir));
    // Lets the first listing finish, so only the reload below is pending.
    waitForGlobalQueues();
    env.driver.layout();
    std::weak_ptr<FolderVC> weak = env.store;
    env.store->reloadFiles();
    // The reload's "Loading" overlay is up while its listing is read.
    ASSERT_TRUE(env.hud->isShowing());
    env.master->popViewController(false);
    env.store->cleanFileVC();
    env.store.reset();
    // The shared int serves only as an owner token for the overlay; the same token is passed to
    // hide it.
    auto download = std::make_shared<int>(); // another browser's download
    env.appDelegate->showProgressHUDWithText("Downloading", download);

    waitForGlobalQueues();
    env.driver.layout();
    ASSERT_TRUE(weak.expired()) << "the listing returned";
    // The returning listing ended only its own browser's use of the overlay, so the download's
    // "Downloading" stays up.
    EXPECT_TRUE(env.hud->isShowing());
    EXPECT_EQ("Downloading", env.hud->labelText());
    // Hiding with the download's own token takes the overlay down.
    env.appDelegate->hideProgressHUD(download);
    EXPECT_FALSE(env.hud->isShowing());
}
