#include "browser/tests/FolderTestSupport.h"

#include "shell/Notifications.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/tests/ScopedEnv.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>

using namespace morvelt;
using namespace morvelt::testing;

// Every write path of the local store, walked through the file layer's fault seam: the n-th changing
// step (a write, fsync, rename, link, mkdir or remove, the archive engine's included) fails, for n = 1,
// 2, ... until the operation gets through. After each failure the container must show the source
// intact, each target as it was or complete, no temporary or partial file, and the user a failure, not
// a success.

namespace {

// One line per item under `path` (relative path, permission bits, and "/" for a folder, "-> target" for
// a link, "= content" for a file), with what legitimately differs between two runs made alike: names of
// pictures in the photo library (made from the clock), and the bytes of zip archives (an encrypted
// entry's header is random), which stand as their entry list and whether `unzip` reads them back whole.
// Long or binary contents stand as their size and hash, so that differences read well.
void describeItems(const std::string& path, const std::string& relative, const std::optional<std::string>& zipPassword,
                   std::vector<std::string>& lines)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    std::string line = (relative.rfind("./library/", 0) == 0 ? std::string("./library/<picture>") : relative) + " " +
        std::to_string(st.st_mode & 0777);
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        line += " -> " + std::string(target, n > 0 ? size_t(n) : 0);
    } else if (S_ISDIR(st.st_mode)) {
        line += " /";
        const auto names = FileManager::contentsOfDirectory(path);
        for (const auto& name : names ? *names : std::vector<std::string>{})
            describeItems(path + "/" + name, relative + "/" + name, zipPassword, lines);
    } else if (relative.size() > 4 && relative.substr(relative.size() - 4) == ".zip" &&
               relative != "./Documents/work/x.zip") { // the fixture archive is read, never written
        std::string listing, ignored;
        run("unzip -Z1 " + shellQuoted(path) + " | sort | paste -sd' '", &listing);
        const std::string pass = zipPassword ? " -P " + shellQuoted(*zipPassword) : "";
        const bool whole = run("unzip -tqq" + pass + " " + shellQuoted(path) + " </dev/null", &ignored) == 0;
        while (!listing.empty() && listing.back() == '\n') listing.pop_back();
        line += " = zip[" + listing + "]" + (whole ? "" : " damaged");
    } else {
        auto read = FileManager::readFile(path);
        const std::string content = read ? *read : "<unreadable>";
        const bool plain = content.size() <= 40 &&
            std::all_of(content.begin(), content.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
        line += " = " +
            (plain ? content
                   : "#" + std::to_string(content.size()) + ":" + std::to_string(std::hash<std::string>{}(content)));
    }
    lines.push_back(line);
}

std::vector<std::string> containerState(const std::string& home, const std::optional<std::string>& zipPassword)
{
    std::vector<std::string> lines;
    describeItems(home, ".", zipPassword, lines);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The lines of one item (it and all below it) of a state.
std::vector<std::string> itemLines(const std::vector<std::string>& state, const std::string& item)
{
    std::vector<std::string> out;
    const std::string self = "./" + item + " ", below = "./" + item + "/";
    for (const auto& line : state)
        if (line.rfind(self, 0) == 0 || line.rfind(below, 0) == 0) out.push_back(line);
    return out;
}

std::vector<std::string> withoutItems(const std::vector<std::string>& state, const std::vector<std::string>& items)
{
    std::vector<std::string> out;
    for (const auto& line : state) {
        bool inside = false;
        for (const auto& item : items)
            inside = inside || line.rfind("./" + item + " ", 0) == 0 || line.rfind("./" + item + "/", 0) == 0;
        if (!inside) out.push_back(line);
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// Fixtures made once: a zip, a RAR archive and a picture.
struct Templates {
    std::string zip, rar, png;
    static const Templates& get()
    {
        static const Templates templates = [] {
            Templates t;
            char pattern[] = "/tmp/morvelt-faults-XXXXXX";
            const std::string dir = ::mkdtemp(pattern);
            writeFile(dir + "/in/t1.txt", "one");
            writeFile(dir + "/in/sub/t2.txt", "two");
            run("cd " + shellQuoted(dir) + " && zip -qr x.zip in && rar a -inul x.rar in");
            t.zip = readFile(dir + "/x.zip");
            t.rar = readFile(dir + "/x.rar");
            auto bitmap = Bitmap::create(8, 8);
            GraphicsContext context(*bitmap);
            context.setFillColor(Color::rgba(0, 0.5, 1));
            context.fillRect({0, 0, 8, 8});
            t.png = bitmap->pngData().value();
            (void)FileManager::removeItem(dir);
            return t;
        }();
        return templates;
    }
};

// One step of the walk: a container laid out afresh, a local browser on Documents/work.
//   Documents/work: a.txt, dir/{g, sub/f}, keep.txt, x.zip, x.rar, p.png
//   Documents/src:  a.txt, b.txt, dir/{g, l -> sub/f, sub/f}, tree/{g, sub/f}
//   Documents/Inbox/doc.pdf (handed over), Documents/"Inbox " (the application inbox), library/
struct Step {
    Step()
    {
        const auto& t = Templates::get();
        work = box.home() + "/Documents/work";
        src = box.home() + "/Documents/src";
        for (const auto& [path, content] : std::vector<std::pair<std::string, std::string>>{
                 {work + "/a.txt", "old a"},
                 {work + "/dir/g", "old g"},
                 {work + "/dir/sub/f", "old f"},
                 {work + "/keep.txt", "keep"},
                 {work + "/x.zip", t.zip},
                 {work + "/x.rar", t.rar},
                 {work + "/p.png", t.png},
                 {src + "/a.txt", "new a"},
                 {src + "/b.txt", "b"},
                 {src + "/dir/g", "new g"},
                 {src + "/dir/sub/f", "new f"},
                 {src + "/tree/g", "tree g"},
                 {src + "/tree/sub/f", "tree f"},
                 {box.home() + "/Documents/Inbox/doc.pdf", "document"},
             })
            writeFile(path, content);
        makeLink("sub/f", src + "/dir/l");
        EXPECT_TRUE(FileManager::createFolder(box.home() + "/Documents/Inbox "));
        EXPECT_TRUE(FileManager::createFolder(box.home() + "/library"));
        env = std::make_unique<FolderEnvironment>(Driver::pad(),
                                                  FolderVC::create(FileObject::folderWithPath(work), true));
        changes = NotificationCenter::defaultCenter().observe(FOLDER_DID_CHANGE_NOTIFICATION,
                                                              [this](const Notification&) { ++folderChanges; });
    }
    std::shared_ptr<FileObject> record(const std::string& path)
    {
        auto file = FileObject::fileWithPath(path);
        file->setIsFolder(FileManager::isFolder(path));
        return file;
    }
    FileSet records(const std::string& folder, const std::vector<std::string>& names)
    {
        FileSet set;
        for (const auto& name : names) set.insert(record(folder + "/" + name));
        return set;
    }
    // Puts records of Documents/src on the clipboard and pastes them here, answering Overwrite to the
    // question when there is one.
    void paste(ClipboardMode mode, const std::vector<std::string>& names)
    {
        auto& clipboard = ClipboardManager::sharedManager();
        auto folder = FileObject::folderWithPath(src);
        if (mode == ClipboardMode::Copy) clipboard.copyFiles(records(src, names), FileSourceKind::LocalFolders, folder);
        else clipboard.cutFiles(records(src, names), FileSourceKind::LocalFolders, folder);
        env->store->prepareToPasteFromClipBoard();
        auto question = env->store->pasteQuestionModalView();
        if (question && question->isShow()) env->store->modalViewClickedBtnAtIndex(*question, 0);
    }
    std::string message() const { return env->quickMessage->label()->text(); }

    TempContainer box;
    ScopedEnv libraryFolder{"MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", box.home() + "/library"};
    std::string work, src;
    std::unique_ptr<FolderEnvironment> env;
    int folderChanges = 0;
    NotificationToken changes;
};

// What an operation may leave behind when it fails.
enum class Kind {
    // Makes or replaces `targets`; nothing else changes.
    Produce,
    // Moves `sources[i]` to `targets[i]`: a source may go only once its target is complete.
    Move,
    // Removes items: what is left is as it was.
    Remove,
};

struct FaultCase {
    const char* what;
    Kind kind;
    std::vector<std::string> targets, sources; // relative to the container
    std::function<void(Step&)> start;
    // The messages of success and of failure. Without a success message, success is the absence of the
    // failure message; without either, the batch tells only by announcing the changed folder or not.
    const char* successText;
    const char* failureText;
    bool across = false; // the source on another file system: the first rename answers EXDEV
    std::optional<std::string> zipPassword;
    // FIXME: RAR extraction cannot tell a full disk from a damaged entry (RarExtractor answers one NO for
    // both), so the files it completed before the disk failed stay in the claimed folder. Each of them
    // is whole; the folder is not.
    bool completedFilesStay = false;
};

const std::string W = "Documents/work", S = "Documents/src";

const std::vector<FaultCase>& faultCases()
{
    static const std::vector<FaultCase> cases = {
        {"paste copy",
         Kind::Produce,
         {W + "/b.txt", W + "/tree"},
         {},
         [](Step& s) {
             s.paste(ClipboardMode::Copy, {"b.txt", "tree"});
         },
         nullptr,
         "Failed to copy some files",
         false,
         std::nullopt},
        {"paste with overwrite",
         Kind::Produce,
         {W + "/a.txt", W + "/dir"},
         {},
         [](Step& s) {
             s.paste(ClipboardMode::Copy, {"a.txt", "dir"});
         },
         nullptr,
         "Failed to copy some files",
         false,
         std::nullopt},
        {"cut and paste",
         Kind::Move,
         {W + "/b.txt", W + "/tree"},
         {S + "/b.txt", S + "/tree"},
         [](Step& s) {
             s.paste(ClipboardMode::Cut, {"b.txt", "tree"});
         },
         nullptr,
         "Failed to copy some files",
         false,
         std::nullopt},
        {"cut and paste with overwrite",
         Kind::Move,
         {W + "/a.txt", W + "/dir"},
         {S + "/a.txt", S + "/dir"},
         [](Step& s) {
             s.paste(ClipboardMode::Cut, {"a.txt", "dir"});
         },
         nullptr,
         "Failed to copy some files",
         false,
         std::nullopt},
        {"cut and paste across devices",
         Kind::Move,
         {W + "/tree"},
         {S + "/tree"},
         [](Step& s) { s.paste(ClipboardMode::Cut, {"tree"}); },
         nullptr,
         "Failed to copy some files",
         true,
         std::nullopt},
        {"cut and paste with overwrite across devices",
         Kind::Move,
         {W + "/dir"},
         {S + "/dir"},
         [](Step& s) { s.paste(ClipboardMode::Cut, {"dir"}); },
         nullptr,
         "Failed to copy some files",
         true,
         std::nullopt},
        {"rename a file",
         Kind::Produce,
         {W},
         {},
         [](Step& s) { s.env->store->renameFileWithProgress(s.record(s.work + "/a.txt"), "c.txt"); },
         nullptr,
         nullptr,
         false,
         std::nullopt},
        {"rename a folder",
         Kind::Produce,
         {W},
         {},
         [](Step& s) { s.env->store->renameFileWithProgress(s.record(s.work + "/dir"), "folder"); },
         nullptr,
         nullptr,
         false,
         std::nullopt},
        {"new folder",
         Kind::Produce,
         {W},
         {},
         [](Step& s) { s.env->store->newFolderWithProgress("New Folder"); },
         nullptr,
         nullptr,
         false,
         std::nullopt},
        {"new file",
         Kind::Produce,
         {W},
         {},
         [](Step& s) { s.env->store->newFileWithProgress("text.txt", " "); },
         nullptr,
         nullptr,
         false,
         std::nullopt},
        {"delete",
         Kind::Remove,
         {},
         {W + "/a.txt", W + "/dir"},
         [](Step& s) {
             selectRows(*s.env->store, {"a.txt", "dir"});
             s.env->store->deleteSelectedFilesWithProgress();
         },
         nullptr,
         nullptr,
         false,
         std::nullopt},
        {"zip",
         Kind::Produce,
         {W},
         {},
         [](Step& s) {
             s.env->store->zip(s.records(s.work, {"a.txt", "dir"}), std::nullopt);
         },
         "Archiving completed successfully",
         "Could not create archive",
         false,
         std::nullopt},
        {"zip with password",
         Kind::Produce,
         {W},
         {},
         [](Step& s) {
             s.env->store->zip(s.records(s.work, {"a.txt", "dir"}), std::string("secret"));
         },
         "Archiving completed successfully",
         "Could not create archive",
         false,
         std::string("secret")},
        {"unzip into a folder",
         Kind::Produce,
         {W},
         {},
         [](Step& s) { s.env->store->unZip(s.record(s.work + "/x.zip"), std::nullopt); },
         "Unarchiving completed successfully",
         "Could not unarchive",
         false,
         std::nullopt},
        {"unrar into a folder",
         Kind::Produce,
         {W},
         {},
         [](Step& s) { s.env->store->unRar(s.record(s.work + "/x.rar")); },
         "Unarchiving completed successfully",
         "Could not unarchive",
         false,
         std::nullopt,
         true},
        {"hand-over out of Documents/Inbox",
         Kind::Move,
         {"Documents/Inbox "},
         {"Documents/Inbox"},
         [](Step& s) {
             const std::string url = URL::fileURL(s.box.home() + "/Documents/Inbox/doc.pdf").absoluteString();
             s.env->appDelegate->applicationHandleOpenURL(Application::shared(), url);
         },
         nullptr,
         "Failed to copy some files",
         false,
         std::nullopt},
        {"photo save",
         Kind::Produce,
         {"library"},
         {},
         [](Step& s) { s.env->store->saveToCameraRoll(s.record(s.work + "/p.png")); },
         "Image was saved to Camera Roll",
         "Could not save image",
         false,
         std::nullopt},
    };
    return cases;
}

struct Outcome {
    std::vector<std::string> state;
    bool reportedSuccess = false;
    bool reportedFailure = false;
    bool reportedSourceLeft = false; // a move complete at its target that could not remove all its source
    bool clipboardFree = false;
    int reached = 0; // changing steps counted
    bool keptOldItem = false; // a replaced item whose removal failed stays beside the target, logged
    bool listingShowsDisk = false; // the browser lists what is in its folder
};

Outcome runStep(const FaultCase& c, std::map<int, int> plan, std::vector<std::string>* before)
{
    Step step;
    LogCapture log;
    if (before) *before = containerState(step.box.home(), c.zipPassword);
    step.env->quickMessage->label()->setText("");
    FileManager::setFaultPlanForTesting(std::move(plan));
    c.start(step);
    settle(*step.env);
    Outcome outcome;
    outcome.reached = FileManager::changingOperationsForTesting();
    FileManager::setFaultPlanForTesting({});
    EXPECT_FALSE(step.env->hud->isShowing()) << "the batch ended";
    const std::string message = step.message();
    outcome.clipboardFree = ClipboardManager::sharedManager().isFree();
    outcome.reportedSourceLeft = message == "Moved, but some files could not be removed from where they were";
    if (outcome.reportedSourceLeft) {
        // neither a plain success nor a failure
    } else if (c.successText) {
        outcome.reportedSuccess = message == c.successText;
        outcome.reportedFailure = message == c.failureText;
    } else if (c.failureText) {
        outcome.reportedFailure = message == c.failureText;
        outcome.reportedSuccess = !outcome.reportedFailure;
    } else {
        outcome.reportedSuccess = step.folderChanges > 0;
        outcome.reportedFailure = !outcome.reportedSuccess;
    }
    for (const auto& line : log.lines())
        outcome.keptOldItem = outcome.keptOldItem || line.find("kept the old item") != std::string::npos;
    outcome.state = containerState(step.box.home(), c.zipPassword);
    auto names = FileManager::contentsOfDirectory(step.work).value();
    std::sort(names.begin(), names.end());
    std::string onDisk;
    for (const auto& name : names) onDisk += (onDisk.empty() ? "" : " ") + name;
    outcome.listingShowsDisk = sortedListing(*step.env->store) == onDisk;
    return outcome;
}

// Checks one failed step against the state before and after a clean run.
void checkFailure(const FaultCase& c, const std::vector<std::string>& before, const std::vector<std::string>& after,
                  const Outcome& failed)
{
    const auto& now = failed.state;
    auto wasThere = [&](const std::string& line) {
        return std::binary_search(before.begin(), before.end(), line) ||
            std::binary_search(after.begin(), after.end(), line);
    };
    if (c.kind == Kind::Remove) {
        // What is left is byte-identical to what was there, nothing new appeared, and the browser shows
        // what is left.
        for (const auto& line : now)
            EXPECT_TRUE(std::binary_search(before.begin(), before.end(), line)) << "damaged or new: " << line;
        EXPECT_TRUE(failed.listingShowsDisk);
        return;
    }
    // Outside the items concerned nothing changed (no temporary, no set-aside item is left).
    std::vector<std::string> concerned = c.targets;
    concerned.insert(concerned.end(), c.sources.begin(), c.sources.end());
    EXPECT_EQ(joined(withoutItems(before, concerned)), joined(withoutItems(now, concerned)));
    for (size_t i = 0; i < c.targets.size(); ++i) {
        const auto target = itemLines(now, c.targets[i]);
        const bool old = target == itemLines(before, c.targets[i]), complete = target == itemLines(after, c.targets[i]);
        if (c.completedFilesStay) {
            for (const auto& line : target) EXPECT_TRUE(wasThere(line)) << "partial or temporary: " << line;
        } else {
            EXPECT_TRUE(old || complete) << c.targets[i] << " is neither as it was nor complete:\n" << joined(target);
        }
        if (c.kind == Kind::Move && !complete) {
            EXPECT_EQ(joined(itemLines(before, c.sources[i])), joined(itemLines(now, c.sources[i])))
                << "a source went before its target was complete";
        }
        if (c.kind == Kind::Move && complete) {
            // Past the point of no return only the source's removal can fail: what is left of it is intact.
            for (const auto& line : itemLines(now, c.sources[i])) EXPECT_TRUE(wasThere(line)) << line;
        }
    }
}

const int faultCodes[] = {ENOSPC, EIO, EACCES, EXDEV};

} // namespace

class FaultTable : public ::testing::TestWithParam<size_t> {};

TEST_P(FaultTable, FailingAtEachStepKeepsDataAndReportsTheFailure)
{
    {
        const FaultCase& c = faultCases()[GetParam()];
        SCOPED_TRACE(c.what);
        std::map<int, int> basePlan;
        if (c.across) basePlan[1] = EXDEV;
        // A clean run (counting, nothing failing but the simulated device boundary) gives the complete state.
        std::vector<std::string> before;
        auto plan = basePlan;
        plan[INT_MAX] = EIO;
        const Outcome clean = runStep(c, plan, &before);
        ASSERT_TRUE(clean.reportedSuccess) << "the operation works without faults";
        ASSERT_NE(before, clean.state) << "the operation changes something";
        int failures = 0;
        int n = c.across ? 2 : 1;
        // Every step fails with each errno in turn.
        bool through = false;
        for (; !through; ++n) {
            ASSERT_LT(n, 400) << "the walk ends";
            for (const int code : faultCodes) {
                SCOPED_TRACE("step " + std::to_string(n) + " fails with " + std::strerror(code));
                plan = basePlan;
                plan[n] = code;
                const Outcome outcome = runStep(c, plan, nullptr);
                if (outcome.reached < n) {
                    // Fewer steps than n: the operation went through untouched.
                    EXPECT_TRUE(outcome.reportedSuccess);
                    EXPECT_EQ(joined(clean.state), joined(outcome.state));
                    through = true;
                    break;
                }
                if (outcome.reportedSourceLeft) {
                    // Past the point of no return of a move across file systems: the targets are complete, what
                    // is left of the sources is intact, the listing shows it and the cut is off the clipboard.
                    ++failures;
                    EXPECT_TRUE(c.kind == Kind::Move && c.across);
                    EXPECT_TRUE(outcome.listingShowsDisk);
                    EXPECT_TRUE(outcome.clipboardFree) << "a half-moved set is not offered again";
                    for (const auto& target : c.targets)
                        EXPECT_EQ(joined(itemLines(clean.state, target)), joined(itemLines(outcome.state, target)));
                    checkFailure(c, before, clean.state, outcome);
                    continue;
                }
                EXPECT_NE(outcome.reportedSuccess, outcome.reportedFailure) << "one clear answer";
                // A batch of removals succeeds when one item went; the others may have failed.
                const bool partlyRemoved = c.kind == Kind::Remove && outcome.state != clean.state;
                if (outcome.reportedSuccess && !partlyRemoved) {
                    // A step that could fail harmlessly: the result is complete; only an old item whose removal
                    // failed may stay, logged.
                    if (outcome.keptOldItem) {
                        for (const auto& line : clean.state)
                            EXPECT_TRUE(std::binary_search(outcome.state.begin(), outcome.state.end(), line)) << line;
                    } else {
                        EXPECT_EQ(joined(clean.state), joined(outcome.state));
                    }
                    continue;
                }
                ++failures;
                checkFailure(c, before, clean.state, outcome);
            }
        }
        EXPECT_GE(failures, 1) << c.what << ": no step failed visibly";
        std::printf("[ faults   ] %-45s %3d steps, %3d failed\n", c.what, n - 2, failures);
    }
}

INSTANTIATE_TEST_SUITE_P(WritePaths, FaultTable, ::testing::Range(size_t(0), faultCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name;
                             for (char ch : std::string(faultCases()[info.param].what))
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             return name;
                         });
