#pragma once

// What the tests of the cloud browsers share: the other ends of a paste (a source of another store, a
// recording destination), the ways a browser fetches a file, and the copy-pop-paste into My Files.
#include "browser/tests/FolderTestSupport.h" // FolderVC, selectRows, sortedListing, tree
#include "cloud/common/BrowserSignInVC.h"

#include "core/ClipboardDestinationDelegate.h"
#include "core/ClipboardManager.h"
#include "core/ClipboardSourceDelegate.h"
#include "core/FileObject.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/URLConnection.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/screens/ScreenTestSupport.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace morvelt::testing {

// The content of the file at `path`, "(none)" without one.
inline std::string contentOf(const std::string& path)
{
    auto content = FileManager::readFile(path);
    return content ? *content : "(none)";
}

// Runs until `browser` has no batch and no connection runs, then runs what those answers posted, three
// rounds; false when a round does not come to rest within the bounded wait.
template<typename Browser>
bool settleBrowser(const Browser& browser)
{
    auto idle = [&browser] { return browser.progressActionCounter() == 0 && URLConnection::runningCount() == 0; };
    for (int round = 0; round < 3; ++round) {
        if (!NetworkTestContext::runUntil(idle)) return false;
        RunLoop::main().drain();
    }
    return idle();
}

// The listed file called `name`; none when the listing has no such file.
template<typename Browser>
std::shared_ptr<FileObject> listedFileNamed(const Browser& browser, const std::string& name)
{
    for (const auto& file : *browser.currentFileList())
        if (file->displayName() == name) return file;
    return nullptr;
}

// A source of another store that answers with a local file, or fails without one.
class StubSource : public ClipboardSourceDelegate {
public:
    std::optional<std::string> answer;
    void needPasteToCacheFile(const std::shared_ptr<FileObject>& file) override
    {
        if (auto destination = ClipboardManager::sharedManager().destDelegate())
            destination->fileDidPasteToCache(file, answer);
    }
};

// Records a source's answers as the destination of a paste: "cache <content>" ("cache (none)" without
// a file), "folder YES" or "folder NO".
class RecordingDestination : public ClipboardDestinationDelegate {
public:
    std::vector<std::string> answers;
    void fileDidPasteToCache(const std::shared_ptr<FileObject>&, const std::optional<std::string>& path) override
    {
        answers.push_back("cache " + (path ? contentOf(*path) : "(none)"));
    }
    void fileDidPasteToFolder(bool success) override { answers.push_back(success ? "folder YES" : "folder NO"); }
};

// How a shared check reaches the store behind a browser fixture: `add` puts a file into the root (before
// the fixture opens its browser), `cutNextDownload` makes the next download stop after so many bytes of
// the content, `downloads` counts the content requests the store has answered. A fixture gives
// `browser`, `environment`, `context`, `open()`, `settle()` and `listedFile(name)`.
template<typename Fixture>
struct CloudStoreHooks {
    std::function<void(Fixture&, const std::string& name, const std::string& content)> add;
    std::function<void(Fixture&, size_t after)> cutNextDownload;
    std::function<size_t(const Fixture&)> downloads;
};

// The ways a cloud browser fetches a remote file, for tables over them: open (through a local copy),
// mail, a paste into another store's cache, a paste into a local folder, an overwrite of a local file.
// `run` fetches `file` (named "a.txt") and answers what came of it, with the content of what arrived;
// `where` names the folder the file goes to. The fixture's browser records its hand-overs as
// "open <copy path>" and "mail <names>".
template<typename Fixture>
struct DownloadUse {
    std::string what;
    std::function<std::string(Fixture&, const std::shared_ptr<FileObject>&)> run;
    std::function<std::string(Fixture&, const std::shared_ptr<FileObject>&)> where;
    std::string failed; // what a failed download gives
    std::string done; // what a whole one gives, "@" standing for the file's content
    std::string leftAfterFailure = {}; // in `where` after a failed download (see `tree`)
    std::string toldAfterFailure = {}; // the quick message after a failed download

    std::string doneWith(const std::string& content) const
    {
        std::string out = done;
        if (auto at = out.find('@'); at != std::string::npos) out.replace(at, 1, content);
        return out;
    }
};

template<typename Fixture>
std::vector<DownloadUse<Fixture>> downloadUses()
{
    auto copyFolder = [](Fixture& f, const std::shared_ptr<FileObject>& file) {
        auto copy = f.browser->localCopyPath(*file);
        return copy ? copy->substr(0, copy->rfind('/')) : std::string("(no copy path)");
    };
    auto answers = [](Fixture& f, auto&& start) {
        auto destination = std::make_shared<RecordingDestination>();
        ClipboardManager::sharedManager().setDestDelegate(destination);
        start();
        f.settle();
        std::string out;
        for (const auto& answer : destination->answers) out += (out.empty() ? "" : " ") + answer;
        return out;
    };
    return {
        {"open",
         [](Fixture& f, const std::shared_ptr<FileObject>& file) {
             f.browser->handedOver.clear();
             f.browser->open(file, {});
             f.settle();
             if (f.browser->handedOver.empty()) return std::string("nothing handed over");
             const std::string& line = f.browser->handedOver.back();
             return "open " + contentOf(line.substr(5));
         },
         copyFolder,
         "nothing handed over",
         "open @",
         {},
         "Could not open file"},
        {"mail",
         [](Fixture& f, const std::shared_ptr<FileObject>& file) {
             f.browser->handedOver.clear();
             f.browser->sendMail(FileSet{file});
             f.settle();
             std::string out;
             for (const auto& line : f.browser->handedOver) out += (out.empty() ? "" : " | ") + line;
             return out;
         },
         copyFolder,
         "",
         "mail a.txt",
         {},
         "Could not open file"},
        {"paste into another store's cache",
         [answers](Fixture& f, const std::shared_ptr<FileObject>& file) {
             return answers(f, [&] { f.browser->needPasteToCacheFile(file); });
         },
         copyFolder, "cache (none)", "cache @"},
        {"paste into a local folder",
         [answers](Fixture& f, const std::shared_ptr<FileObject>& file) {
             const std::string folder = f.context.scratch() + "/into";
             (void)FileManager::createFolder(folder);
             std::string out = answers(f, [&] { f.browser->needPasteToFolderFile(file, folder + "/a.txt", false); });
             return out + " " + contentOf(folder + "/a.txt");
         },
         [](Fixture& f, const std::shared_ptr<FileObject>&) { return f.context.scratch() + "/into"; },
         "folder NO (none)", "folder YES @"},
        {"overwrite onto a local file",
         [answers](Fixture& f, const std::shared_ptr<FileObject>& file) {
             const std::string folder = f.context.scratch() + "/onto";
             (void)FileManager::createFolder(folder);
             if (!FileManager::fileExists(folder + "/a.txt"))
                 (void)FileManager::writeAtomically(folder + "/a.txt", "mine");
             std::string out = answers(f, [&] { f.browser->needPasteToFolderFile(file, folder + "/a.txt", true); });
             return out + " " + contentOf(folder + "/a.txt");
         },
         [](Fixture& f, const std::shared_ptr<FileObject>&) { return f.context.scratch() + "/onto"; }, "folder NO mine",
         "folder YES @", "a.txt"},
    };
}

// A download cut half-way, for each way of fetching: it hands nothing over (no composer for a mail
// without any file), answers no path or NO, tells the user where the fetch was theirs, leaves nothing
// where the file goes (not even a partial file) and no overlay; the same fetch again
// downloads anew (nothing of the cut one is reused) and gets every byte.
template<typename Fixture>
void checkCutDownloads(const CloudStoreHooks<Fixture>& store)
{
    const std::string content(1000, 'c');
    for (const auto& use : downloadUses<Fixture>()) {
        SCOPED_TRACE(use.what);
        Fixture f;
        store.add(f, "a.txt", content);
        f.open();
        auto file = f.listedFile("a.txt");
        ASSERT_TRUE(file);
        store.cutNextDownload(f, content.size() / 2);
        EXPECT_EQ(use.run(f, file), use.failed);
        EXPECT_EQ(tree(use.where(f, file)), use.leftAfterFailure) << "no partial file";
        EXPECT_FALSE(f.environment->hud->isShowing());
        EXPECT_EQ(f.environment->quickMessage->label()->text(), use.toldAfterFailure);
        EXPECT_EQ(use.run(f, file), use.doneWith(content));
        EXPECT_EQ(store.downloads(f), 2u) << "fetched again: nothing of the cut one is reused";
    }
}

// A store as checkNamesTakenDuringALocalPaste drives it: `paste` asks the store's clipboard source side
// for its remote file "a.txt", holding "remote", at `target` (needPasteToFolderFile with `overWrite`,
// answers recorded by the clipboard's destination); `duringNextDownload` has `happen` run by the service
// while it answers the next download, before the content goes out; `settle` waits for the answers.
struct LocalPasteStore {
    std::function<void(const std::string& target, bool overWrite)> paste;
    std::function<void(std::function<void()> happen)> duringNextDownload;
    std::function<bool()> settle;
};

// Every entry of `folder`, sorted, hidden ones too: "name=content" for a file, "name/" for a folder,
// "name@target" for a link.
inline std::string folderState(const std::string& folder)
{
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) entries.push_back(name + "@" + std::filesystem::read_symlink(entry.path()).string());
        else if (entry.is_directory()) entries.push_back(name + "/");
        else entries.push_back(name + "=" + contentOf(entry.path().string()));
    }
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const auto& entry : entries) out += (out.empty() ? "" : " ") + entry;
    return out;
}

// A paste from the store into a local folder never replaces what took the name while the download ran
// (a file, a folder, a link, which is not followed): the download takes the name a clash gets when the
// user does not overwrite ("Copy of File a.txt", then "Copy of File a 1.txt"...); an overwrite replaces
// what is there. No temporary file is left.
inline void checkNamesTakenDuringALocalPaste(const LocalPasteStore& store, const std::string& scratch)
{
    using Make = std::function<void(const std::string& folder)>;
    auto file = [](const char* name) {
        return [name](const std::string& folder) {
            ASSERT_TRUE(FileManager::writeAtomically(folder + "/" + name, "mine"));
        };
    };
    struct Case {
        const char* what;
        Make before, during;
        bool overWrite;
        std::string answer, state;
    };
    const Case cases[] = {
        {"nothing in the way", {}, {}, false, "folder YES", "a.txt=remote"},
        {"a file appears", {}, file("a.txt"), false, "folder YES", "Copy of File a.txt=remote a.txt=mine"},
        {"a file and its copy's name appear",
         {},
         [file](const std::string& folder) {
             file("a.txt")(folder);
             file("Copy of File a.txt")(folder);
         },
         false,
         "folder YES",
         "Copy of File a 1.txt=remote Copy of File a.txt=mine a.txt=mine"},
        {"a folder appears",
         {},
         [](const std::string& folder) { ASSERT_TRUE(FileManager::createFolder(folder + "/a.txt")); },
         false,
         "folder YES",
         "Copy of File a.txt=remote a.txt/"},
        {"a link appears",
         {},
         [](const std::string& folder) { ASSERT_EQ(0, ::symlink("elsewhere", (folder + "/a.txt").c_str())); },
         false,
         "folder YES",
         "Copy of File a.txt=remote a.txt@elsewhere"},
        {"a file there, overwritten", file("a.txt"), {}, true, "folder YES", "a.txt=remote"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = scratch + "/paste " + std::to_string(++number);
        ASSERT_TRUE(FileManager::createFolder(folder));
        if (c.before) c.before(folder);
        if (c.during) store.duringNextDownload([during = c.during, folder] { during(folder); });
        auto destination = std::make_shared<RecordingDestination>();
        ClipboardManager::sharedManager().setDestDelegate(destination);
        store.paste(folder + "/a.txt", c.overWrite);
        ASSERT_TRUE(store.settle());
        std::string answers;
        for (const auto& answer : destination->answers) answers += (answers.empty() ? "" : " ") + answer;
        EXPECT_EQ(answers, c.answer);
        EXPECT_EQ(folderState(folder), c.state);
    }
}

// Cancel pressed on the sign-in screen of a store nobody is signed in to, on the iPad and the iPhone:
// the screen goes and the browser stays on its stack with an empty list, but not silently: the user is
// told "Need authorization"; no overlay stays and the page is not opened again. Going back and opening
// the store again shows the sign-in screen again. The fixture gives `Fixture(false)` (signed out),
// `open(options)`, `makeBrowser()`, `pagesOpened()` (pages sent to the system browser) and the
// browser's `signInScreen()`. The screen after Cancel is written as "<store>-sign-in-cancelled-<idiom>.png"
// for a person to look at.
template<typename Fixture>
void checkCancelledSignIn(const std::string& store)
{
    useRendererForSnapshots();
    for (auto [idiom, options] : {std::pair{"ipad", Driver::pad()}, std::pair{"iphone", Driver::phone()}}) {
        SCOPED_TRACE(idiom);
        Fixture f(false);
        f.open(options);
        auto& environment = *f.environment;
        auto& driver = environment.driver;
        auto screen = f.browser->signInScreen();
        ASSERT_TRUE(screen);
        driver.advance(1);
        auto waiting = driver.findByText("Finish signing in in your web browser.");
        ASSERT_TRUE(waiting && driver.isOnScreen(*waiting));
        auto cancel = screen->cancelButton();
        ASSERT_TRUE(cancel && driver.isOnScreen(*cancel));
        driver.tap(*cancel);
        screen.reset();
        driver.advance(1);

        waiting = driver.findByText("Finish signing in in your web browser.");
        EXPECT_FALSE(waiting && driver.isOnScreen(*waiting)) << "the sign-in screen went";
        EXPECT_FALSE(f.browser->signInScreen());
        EXPECT_EQ(environment.master->topViewController(), f.browser) << "the browser stays until the user leaves";
        EXPECT_TRUE(!f.browser->currentFileList() || f.browser->currentFileList()->empty());
        auto told = driver.findByText("Need authorization");
        EXPECT_TRUE(told && driver.isOnScreen(*told)) << "the user is told why the list is empty";
        EXPECT_EQ(f.quickMessage(), "Need authorization");
        EXPECT_FALSE(environment.hud->isShowing());
        EXPECT_TRUE(driver.snapshot(snapshotPath(store + "-sign-in-cancelled-" + idiom + ".png")));
        EXPECT_TRUE(f.settle());
        EXPECT_EQ(f.pagesOpened(), 1u) << "the page opened once, for the screen that was cancelled";

        environment.master->popViewController(false);
        driver.advance(1);
        f.browser = Fixture::makeBrowser();
        environment.master->pushViewController(f.browser, false);
        driver.advance(1);
        auto again = f.browser->signInScreen();
        ASSERT_TRUE(again) << "opening the store again asks to sign in again";
        waiting = driver.findByText("Finish signing in in your web browser.");
        EXPECT_TRUE(waiting && driver.isOnScreen(*waiting));
        EXPECT_EQ(f.pagesOpened(), 2u);
    }
}

// Copy, pop, paste into My Files, as a person does it: of a text file, a binary one and a third file in
// the store's root, the two first are selected in its browser and copied, the browser is popped and the
// test lets go of every hold on it (the clipboard keeps it as the source), a My Files browser takes its
// place and pastes. Exactly the copied files arrive there, with every byte, and are listed; no overlay
// stays.
template<typename Fixture>
void checkCopyPopPasteIntoMyFiles(const CloudStoreHooks<Fixture>& store)
{
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += char(i * 7 % 256);
    Fixture f;
    store.add(f, "a.txt", "remote");
    store.add(f, "b.bin", bytes);
    store.add(f, "c.txt", "not copied");
    f.open();
    const std::string myFiles = f.context.scratch() + "/My Files";
    ASSERT_TRUE(FileManager::createFolder(myFiles));

    auto& environment = *f.environment;
    selectRows(*f.browser, {"a.txt", "b.bin"});
    f.browser->copySelectedFilesToClipboard();
    environment.master->popViewController(false);
    environment.driver.advance(1);
    environment.store.reset();
    f.browser.reset();

    auto folder = FolderVC::create(FileObject::folderWithPath(myFiles), true);
    environment.master->pushViewController(folder, false);
    environment.driver.advance(1);
    folder->prepareToPasteFromClipBoard();
    // My Files reads its listing after the paste on a worker and shows it when it is there.
    ASSERT_TRUE(NetworkTestContext::runUntil([&] {
        return folder->progressActionCounter() == 0 && URLConnection::runningCount() == 0 && folder->currentFileList();
    }));
    environment.driver.advance(1);

    EXPECT_EQ(tree(myFiles), "a.txt b.bin");
    EXPECT_EQ(contentOf(myFiles + "/a.txt"), "remote");
    EXPECT_TRUE(contentOf(myFiles + "/b.bin") == bytes) << "every byte";
    EXPECT_EQ(sortedListing(*folder), "a.txt b.bin");
    EXPECT_FALSE(environment.hud->isShowing());
}

} // namespace morvelt::testing
