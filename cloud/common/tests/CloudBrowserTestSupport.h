#pragma once

// What the tests of the cloud browsers share: the other ends of a paste (a source of another store, a
// recording destination), the ways a browser fetches a file, and the copy-pop-paste into My Files.
#include "browser/tests/FolderTestSupport.h" // FolderVC, selectRows, sortedListing, tree

#include "core/ClipboardDestinationDelegate.h"
#include "core/ClipboardManager.h"
#include "core/ClipboardSourceDelegate.h"
#include "core/FileObject.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/URLConnection.h"
#include "tests/support/servers/NetworkTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt::testing {

// The content of the file at `path`, "(none)" without one.
inline std::string contentOf(const std::string& path)
{
    auto content = FileManager::readFile(path);
    return content ? *content : "(none)";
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

// The ways a cloud browser fetches a remote file, for tables over them: open (through a local copy),
// mail, a paste into another store's cache, a paste into a local folder, an overwrite of a local file.
// `run` fetches `file` (named "a.txt") and answers what came of it, with the content of what arrived;
// `where` names the folder the file goes to. A fixture gives `browser` (which records its hand-overs as
// "open <copy path>" and "mail <names>"), `settle()` and `context`.
template<typename Fixture>
struct DownloadUse {
    std::string what;
    std::function<std::string(Fixture&, const std::shared_ptr<FileObject>&)> run;
    std::function<std::string(Fixture&, const std::shared_ptr<FileObject>&)> where;
    std::string failed; // what a failed download gives
    std::string done; // what a whole one gives, "@" standing for the file's content
    std::string leftAfterFailure = {}; // in `where` after a failed download (see `tree`)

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
         copyFolder, "nothing handed over", "open @"},
        {"mail",
         [](Fixture& f, const std::shared_ptr<FileObject>& file) {
             f.browser->handedOver.clear();
             f.browser->sendMail(FileSet{file});
             f.settle();
             std::string out;
             for (const auto& line : f.browser->handedOver) out += (out.empty() ? "" : " | ") + line;
             return out;
         },
         copyFolder, "mail", "mail a.txt"},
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

// Copy, pop, paste into My Files, as a person does it: `add(name, content)` puts a text file, a binary one
// and a third file into the root of the store of the fixture `f` (not open yet); the two first are
// selected in its browser and copied, the browser is popped and the test lets go of every hold on it
// (the clipboard keeps it as the source), a My Files browser takes its place and pastes. Exactly the
// copied files arrive there, with every byte, and are listed; no overlay stays.
template<typename Fixture>
void checkCopyPopPasteIntoMyFiles(Fixture& f,
                                  const std::function<void(const std::string& name, const std::string& content)>& add)
{
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes += char(i * 7 % 256);
    add("a.txt", "remote");
    add("b.bin", bytes);
    add("c.txt", "not copied");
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
    ASSERT_TRUE(NetworkTestContext::runUntil(
        [&] { return folder->progressActionCounter() == 0 && URLConnection::runningCount() == 0; }));
    environment.driver.advance(1);

    EXPECT_EQ(tree(myFiles), "a.txt b.bin");
    EXPECT_EQ(contentOf(myFiles + "/a.txt"), "remote");
    EXPECT_TRUE(contentOf(myFiles + "/b.bin") == bytes) << "every byte";
    EXPECT_EQ(sortedListing(*folder), "a.txt b.bin");
    EXPECT_FALSE(environment.hud->isShowing());
}

} // namespace morvelt::testing
