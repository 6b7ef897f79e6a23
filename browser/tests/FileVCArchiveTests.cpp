#include "browser/ArchiveTarget.h"
#include "browser/tests/FolderTestSupport.h"

#include "shell/Notifications.h"
#include "shell/TextFieldCatagory.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/services/ProgressOverlay.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "tests/support/rar4/Rar4Writer.h"

#include <gtest/gtest.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

std::string barredNames(const std::string& folder)
{
    auto list = FileManager::contentsOfDirectory(folder);
    if (!list) return "<error>";
    std::sort(list->begin(), list->end());
    std::string out;
    for (const auto& name : *list) out += (out.empty() ? "" : "|") + name;
    return out;
}

std::string spaced(const std::string& folder)
{
    std::string out = barredNames(folder);
    std::replace(out.begin(), out.end(), '|', ' ');
    return out;
}

// The entry names of a zip archive as `unzip` lists them, sorted, "|"-separated.
std::string archiveEntries(const std::string& archive, const std::string& password = "")
{
    std::string out;
    if (run("unzip -Z1 " + shellQuoted(archive) + " | sort | paste -sd'|'", &out) != 0) return "<not a zip>";
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // Listing does not need the password; testing the data does.
    std::string ignored;
    const std::string pass = password.empty() ? "" : " -P " + shellQuoted(password);
    if (run("unzip -tqq" + pass + " " + shellQuoted(archive) + " </dev/null", &ignored) != 0)
        return "<bad data> " + out;
    return out;
}

// A local folder browser on `docs` (inside a temporary container) in the iPad's master pane.
struct ArchiveFixture {
    explicit ArchiveFixture(const std::function<void(const std::string& docs)>& prepare = {},
                            DriverOptions options = Driver::pad())
    {
        docs = box.home() + "/Documents/work";
        EXPECT_TRUE(FileManager::createFolder(docs));
        if (prepare) prepare(docs);
        env = std::make_unique<FolderEnvironment>(options, FolderVC::create(FileObject::folderWithPath(docs), true));
    }
    std::shared_ptr<FileObject> record(const std::string& name)
    {
        auto file = FileObject::fileWithPath(docs + "/" + name);
        file->setIsFolder(FileManager::isFolder(docs + "/" + name));
        return file;
    }
    FileSet records(const std::vector<std::string>& items)
    {
        FileSet set;
        for (const auto& item : items) set.insert(record(item));
        return set;
    }
    std::shared_ptr<ModalView> dialog() { return env->store->passwordModalView(); }
    void typePasswordAndConfirm(const std::string& password)
    {
        ASSERT_TRUE(dialog()->isShow());
        ASSERT_TRUE(env->driver.typeText(password));
        env->driver.tap(*dialog()->btns()[0]);
    }
    std::string message() const { return env->quickMessage->label()->text(); }

    TempContainer box;
    std::string docs;
    std::unique_ptr<FolderEnvironment> env;
};

} // namespace

// The first candidate comes from the listing; a name taken on disk (also one made after the listing)
// moves on to the next number and is left as it was.
TEST(FileVCArchives, NewArchivesAndFoldersTakeTheNextFreeName)
{
    struct Case {
        const char* title;
        std::vector<std::string> files, folders; // made before the listing
        std::vector<std::string> madeLater; // files made after the listing
        enum { Zip, Zip2, UnZip } job;
        std::vector<std::string> items; // what is zipped, or the archive
        std::string expectedName;
    };
    const std::vector<Case> cases = {
        {"beside report.zip", {"report.txt", "report.zip"}, {}, {}, Case::Zip, {"report.txt"}, "report 1.zip"},
        {"three records", {"a.txt", "b.txt", "c.txt"}, {}, {}, Case::Zip, {"a.txt", "b.txt", "c.txt"}, "Archive.zip"},
        {"three records twice",
         {"a.txt", "b.txt", "c.txt"},
         {},
         {},
         Case::Zip2,
         {"a.txt", "b.txt", "c.txt"},
         "Archive 1.zip"},
        {"made after the listing", {"a.txt"}, {}, {"a.zip"}, Case::Zip, {"a.txt"}, "a 1.zip"},
        {"numbered one made after the listing", {"a.txt", "a.zip"}, {}, {"a 1.zip"}, Case::Zip, {"a.txt"}, "a 2.zip"},
        {"beside folder photos", {}, {"photos"}, {}, Case::UnZip, {"photos.zip"}, "photos 1"},
        {"folder made after the listing", {}, {}, {"photos"}, Case::UnZip, {"photos.zip"}, "photos 1"},
        {"stem '.'", {}, {}, {}, Case::UnZip, {"..zip"}, ". 1"},
        {"empty stem", {}, {}, {}, Case::UnZip, {".zip"}, ".zip 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ArchiveFixture f([&](const std::string& docs) {
            for (const auto& name : c.files) writeFile(docs + "/" + name, "old " + name);
            for (const auto& name : c.folders) ASSERT_TRUE(FileManager::createFolder(docs + "/" + name));
            if (c.job == Case::UnZip) {
                writeFile(docs + "/in.txt", "inside");
                ASSERT_EQ(0, run("cd " + shellQuoted(docs) + " && zip -q " + shellQuoted(c.items[0]) + " in.txt"));
                ASSERT_TRUE(FileManager::removeItem(docs + "/in.txt"));
            }
        });
        for (const auto& name : c.madeLater) {
            if (c.job == Case::UnZip) ASSERT_TRUE(FileManager::createFolder(f.docs + "/" + name));
            else writeFile(f.docs + "/" + name, "old " + name);
        }
        const std::string before = barredNames(f.docs);
        if (c.job == Case::UnZip) {
            f.env->store->unZip(f.record(c.items[0]), std::nullopt);
        } else {
            f.env->store->zip(f.records(c.items), std::nullopt);
            if (c.job == Case::Zip2) f.env->store->zip(f.records(c.items), std::nullopt); // before any reload
        }
        settle(*f.env);

        EXPECT_FALSE(f.env->hud->isShowing());
        const std::string target = f.docs + "/" + c.expectedName;
        if (c.job == Case::UnZip) {
            EXPECT_EQ("Unarchiving completed successfully", f.message());
            EXPECT_EQ("inside", readFile(target + "/in.txt"));
            for (const auto& name : c.folders) EXPECT_EQ("", barredNames(f.docs + "/" + name)); // nothing merged in
            for (const auto& name : c.madeLater) EXPECT_EQ("", barredNames(f.docs + "/" + name));
        } else {
            EXPECT_EQ("Archiving completed successfully", f.message());
            std::string expected;
            for (const auto& item : c.items) expected += (expected.empty() ? "" : "|") + item;
            EXPECT_EQ(expected, archiveEntries(target));
            if (c.job == Case::Zip2) {
                EXPECT_EQ(expected, archiveEntries(f.docs + "/Archive.zip"));
            }
        }
        for (const auto& name : c.files) EXPECT_EQ("old " + name, FileManager::readFile(f.docs + "/" + name).value());
        for (const auto& name : c.madeLater)
            if (c.job != Case::UnZip) {
                EXPECT_EQ("old " + name, FileManager::readFile(f.docs + "/" + name).value());
            }
        // Only the new names were added (no temporary, no placeholder), and the listing shows them.
        auto expected = FileManager::contentsOfDirectory(f.docs).value();
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                                      [&](const std::string& n) {
                                          return n == c.expectedName || (c.job == Case::Zip2 && n == "Archive.zip");
                                      }),
                       expected.end());
        std::sort(expected.begin(), expected.end());
        std::string rest;
        for (const auto& n : expected) rest += (rest.empty() ? "" : "|") + n;
        EXPECT_EQ(before, rest);
        EXPECT_EQ(spaced(f.docs), sortedListing(*f.env->store));
    }
}

// The extraction folder's first candidate, also for names that would be the folder itself or its parent.
TEST(FileVCArchives, ExtractionFolderNames)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"photos.zip", "photos"}, {"a.b.zip", "a.b"}, {"..zip", ". 1"}, {"...zip", ".. 1"}, {"x.rar", "x"},
    };
    for (const auto& [archive, folder] : cases)
        EXPECT_EQ(folder, ArchiveTarget::extractionFolderName(archive)) << archive;
}

namespace {

// A zip of one entry "in.txt" made by the archiver, with a password when given.
void makeZip(const std::string& docs, const std::string& archive, const std::string& password = "")
{
    writeFile(docs + "/in.txt", "inside");
    const std::string pass = password.empty() ? "" : " -P " + shellQuoted(password);
    ASSERT_EQ(0, run("cd " + shellQuoted(docs) + " && zip -q" + pass + " " + shellQuoted(archive) + " in.txt"));
    ASSERT_TRUE(FileManager::removeItem(docs + "/in.txt"));
}

} // namespace

// A wrong or missing password asks again each time and leaves no folder; the right one extracts; an
// outside tap ends the loop. The typed password leaves the field at OK and at the outside tap, and no
// log line holds it.
TEST(FileVCArchives, PasswordLoopForAnEncryptedZip)
{
    LogCapture log;
    ArchiveFixture f([](const std::string& docs) { makeZip(docs, "secret.zip", "Right one"); });
    auto archive = f.record("secret.zip");

    f.env->store->unZip(archive, std::nullopt);
    settle(*f.env);
    auto dialog = f.dialog();
    ASSERT_TRUE(dialog->isShow());
    EXPECT_EQ(1, *dialog->userInfo().get<int64_t>("passwordMission"));
    EXPECT_EQ(*archive, **dialog->userInfo().get<std::shared_ptr<FileObject>>(FILE_KEY));
    EXPECT_FALSE(dialog->btns()[0]->isEnabled()); // empty field
    EXPECT_EQ("Could not unarchive", f.message());
    EXPECT_FALSE(f.env->hud->isShowing());
    EXPECT_EQ("secret.zip", barredNames(f.docs));

    for (const std::string wrong : {"wrong", "Right one "}) {
        SCOPED_TRACE(wrong);
        f.typePasswordAndConfirm(wrong);
        EXPECT_EQ("", dialog->textField()->text());
        settle(*f.env);
        EXPECT_TRUE(dialog->isShow()); // asked again
        EXPECT_EQ("Could not unarchive", f.message());
        EXPECT_EQ("secret.zip", barredNames(f.docs));
    }
    ASSERT_TRUE(f.env->driver.typeText("   "));
    EXPECT_FALSE(dialog->btns()[0]->isEnabled()); // blanks only cannot be confirmed
    ASSERT_TRUE(f.env->driver.deleteBackward(3));

    f.typePasswordAndConfirm("Right one");
    settle(*f.env);
    EXPECT_FALSE(dialog->isShow());
    EXPECT_EQ("Unarchiving completed successfully", f.message());
    EXPECT_EQ("inside", readFile(f.docs + "/secret/in.txt"));

    // Once more with a wrong password, then a tap outside the dialog: nothing more is tried.
    f.env->store->unZip(archive, std::nullopt);
    settle(*f.env);
    ASSERT_TRUE(dialog->isShow());
    ASSERT_TRUE(f.env->driver.typeText("typed then dropped"));
    f.env->driver.tap(Point{10, 100});
    EXPECT_FALSE(dialog->isShow());
    EXPECT_EQ("", dialog->textField()->text());
    settle(*f.env);
    EXPECT_EQ("secret|secret.zip", barredNames(f.docs));
    EXPECT_FALSE(f.env->hud->isShowing());

    for (const auto& line : log.lines())
        for (const char* secret : {"wrong", "Right one", "typed then dropped"})
            EXPECT_EQ(std::string::npos, line.find(secret)) << line;
}

// "With Password" packs with exactly the typed text (blanks inside kept): the archive opens with it only.
TEST(FileVCArchives, ZipWithPasswordOpensOnlyWithThatPassword)
{
    ArchiveFixture f([](const std::string& docs) { writeFile(docs + "/in.txt", "inside"); });
    f.env->store->showPasswordModalViewToZip(f.records({"in.txt"}));
    auto dialog = f.dialog();
    EXPECT_EQ(0, *dialog->userInfo().get<int64_t>("passwordMission"));
    f.typePasswordAndConfirm("two words");
    EXPECT_EQ("", dialog->textField()->text());
    settle(*f.env);
    EXPECT_EQ("Archiving completed successfully", f.message());
    EXPECT_EQ("in.txt", archiveEntries(f.docs + "/in.zip", "two words"));
    EXPECT_EQ("<bad data> in.txt", archiveEntries(f.docs + "/in.zip"));
    EXPECT_EQ("<bad data> in.txt", archiveEntries(f.docs + "/in.zip", "two"));
}

// Archives that cannot be extracted end with the failure message and leave nothing behind; only a zip
// whose entry data cannot be read asks for a password.
TEST(FileVCArchives, FailedExtractionsLeaveNothing)
{
    struct Case {
        const char* title;
        std::function<void(const std::string& docs)> make; // makes "x.zip" or "x.rar"
        bool rar;
        bool asksPassword;
    };
    const std::vector<Case> cases = {
        {"not a zip", [](const std::string& docs) { writeFile(docs + "/x.zip", "not an archive"); }, false, false},
        {"damaged first entry",
         [](const std::string& docs) {
             writeFile(docs + "/in.txt", std::string(4000, 'a') + "tail");
             ASSERT_EQ(0, run("cd " + shellQuoted(docs) + " && zip -q x.zip in.txt && rm in.txt"));
             // The deflated data begins after the 30-byte local header, the name and the extra field.
             std::string bytes = readFile(docs + "/x.zip");
             auto le16 = [&](size_t at) { return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8; };
             const size_t data = 30 + le16(26) + le16(28);
             for (size_t i = data; i < data + 8; ++i) bytes[i] = char(bytes[i] ^ 0x5a);
             writeFile(docs + "/x.zip", bytes);
         },
         false, true},
        {"RAR 4 with an encrypted entry",
         [](const std::string& docs) {
             Rar4Writer::Entry locked{"b.txt", "locked"};
             locked.encrypted = true;
             ASSERT_TRUE(Rar4Writer::write(docs + "/x.rar", {locked}).ok());
         },
         true, false},
        {"RAR 5 with encrypted data",
         [](const std::string& docs) {
             writeFile(docs + "/in.txt", "inside");
             ASSERT_EQ(0, run("cd " + shellQuoted(docs) + " && rar a -inul -pSecret1 x.rar in.txt && rm in.txt"));
         },
         true, false},
        {"not a RAR", [](const std::string& docs) { writeFile(docs + "/x.rar", "Rar!"); }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ArchiveFixture f(c.make);
        const std::string before = barredNames(f.docs);
        if (c.rar) f.env->store->unRar(f.record("x.rar"));
        else f.env->store->unZip(f.record("x.zip"), std::nullopt);
        settle(*f.env);
        EXPECT_EQ("Could not unarchive", f.message());
        EXPECT_FALSE(f.env->hud->isShowing());
        EXPECT_EQ(0, f.env->store->progressActionCounter());
        EXPECT_EQ(before, barredNames(f.docs));
        EXPECT_EQ(c.asksPassword, f.dialog()->isShow());
    }
}

TEST(FileVCArchives, RarArchivesExtract)
{
    ArchiveFixture f([](const std::string& docs) {
        ASSERT_TRUE(Rar4Writer::write(docs + "/old.rar", {{"docs/readme.txt", "read me"}, {"top.txt", "top"}}).ok());
        writeFile(docs + "/in.txt", "five");
        ASSERT_EQ(0, run("cd " + shellQuoted(docs) + " && rar a -inul new.rar in.txt && rm in.txt"));
    });
    f.env->store->unRar(f.record("old.rar"));
    f.env->store->unRar(f.record("new.rar"));
    EXPECT_TRUE(f.env->hud->isShowing());
    EXPECT_EQ("UnRAR", f.env->hud->labelText());
    settle(*f.env);
    EXPECT_FALSE(f.env->hud->isShowing());
    EXPECT_EQ("Unarchiving completed successfully", f.message());
    EXPECT_EQ("read me", readFile(f.docs + "/old/docs/readme.txt"));
    EXPECT_EQ("top", readFile(f.docs + "/old/top.txt"));
    EXPECT_EQ("five", readFile(f.docs + "/new/in.txt"));
    EXPECT_EQ("new new.rar old old.rar", sortedListing(*f.env->store));
}

// The archive pane's three requests, handled by the local browser of the iPad's master pane.
TEST(FileVCArchives, ArchivePaneNotifications)
{
    ArchiveFixture f([](const std::string& docs) {
        writeFile(docs + "/a.txt", "a");
        makeZip(docs, "z.zip");
        ASSERT_TRUE(Rar4Writer::write(docs + "/r.rar", {{"r.txt", "r"}}).ok());
    });
    auto post = [&](const char* name, UserInfo info) {
        NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
        settle(*f.env);
    };
    const FileSet set = f.records({"a.txt"});

    UserInfo ask;
    ask.set(FILE_KEY, set);
    ask.set(PASSWORD_KEY, true);
    post(ZIP_NOTIFICATION, ask);
    ASSERT_TRUE(f.dialog()->isShow());
    EXPECT_EQ(0, *f.dialog()->userInfo().get<int64_t>("passwordMission"));
    EXPECT_EQ("a.txt", f.dialog()->userInfo().get<FileSet>(FILE_KEY)->records().front()->displayName());
    EXPECT_FALSE(FileManager::fileExists(f.docs + "/a.zip"));
    f.dialog()->cancel();

    UserInfo plain;
    plain.set(FILE_KEY, set);
    plain.set(PASSWORD_KEY, false);
    post(ZIP_NOTIFICATION, plain);
    EXPECT_FALSE(f.dialog()->isShow());
    EXPECT_EQ("a.txt", archiveEntries(f.docs + "/a.zip"));

    UserInfo zipped;
    zipped.set(FILE_KEY, f.record("z.zip"));
    post(UNZIP_NOTIFICATION, zipped);
    EXPECT_EQ("inside", readFile(f.docs + "/z/in.txt"));

    UserInfo rar;
    rar.set(FILE_KEY, f.record("r.rar"));
    post(UNRAR_NOTIFICATION, rar);
    EXPECT_EQ("r", readFile(f.docs + "/r/r.txt"));
    EXPECT_EQ("a.txt a.zip r r.rar z z.zip", sortedListing(*f.env->store));
}

// An archive job is one operation of the batch: the overlay stays up while another is pending.
TEST(FileVCArchives, JobJoinsThePendingBatch)
{
    ArchiveFixture f([](const std::string& docs) { writeFile(docs + "/a.txt", "a"); });
    auto& store = *f.env->store;
    store.setProgressActionCounter(1); // an operation of the batch still out
    store.zip(f.records({"a.txt"}), std::nullopt);
    EXPECT_EQ(2, store.progressActionCounter());
    for (int i = 0; i < 5; ++i) {
        waitForGlobalQueues();
        f.env->driver.layout();
    }
    EXPECT_EQ(1, store.progressActionCounter());
    EXPECT_TRUE(f.env->hud->isShowing());
    EXPECT_EQ("Archiving completed successfully", f.message());
    store.doneAction(false);
    settle(*f.env);
    EXPECT_FALSE(f.env->hud->isShowing());
    EXPECT_EQ("a.txt a.zip", sortedListing(store)); // the job's success reloads
}

// A job holds its engine: when the browser is gone by the time the job ends, the work is still done and
// the overlay still hides.
TEST(FileVCArchives, JobEndsAfterItsBrowserIsGone)
{
    ArchiveFixture f([](const std::string& docs) { makeZip(docs, "z.zip"); });
    std::weak_ptr<FolderVC> weak = f.env->store;
    f.env->store->unZip(f.record("z.zip"), std::nullopt);
    EXPECT_TRUE(f.env->hud->isShowing());
    // Gone before the main queue runs again, so the job's end cannot reach it.
    f.env->master->popViewController(false);
    f.env->store.reset();
    ASSERT_TRUE(weak.expired());
    for (int i = 0; i < 5; ++i) {
        waitForGlobalQueues();
        f.env->driver.layout();
    }
    EXPECT_FALSE(f.env->hud->isShowing());
    EXPECT_EQ("inside", readFile(f.docs + "/z/in.txt"));
}
