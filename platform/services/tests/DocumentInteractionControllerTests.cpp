#include "platform/services/DesktopApplications.h"
#include "platform/services/DocumentInteractionController.h"
#include "platform/services/DocumentInteractionControllerDelegate.h"
#include "platform/services/PreviewController.h"
#include "platform/services/tests/DesktopFixture.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/URL.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : "|") + item;
    return out;
}

std::string ids(const std::vector<DesktopEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.id);
    return joined(out);
}

struct Owner : DocumentInteractionControllerDelegate {
    std::shared_ptr<ViewController> presenter;
    std::vector<std::string> calls;
    std::shared_ptr<ViewController>
    documentInteractionControllerViewControllerForPreview(DocumentInteractionController&) override
    {
        calls.push_back("preview");
        return presenter;
    }
    void documentInteractionControllerDidDismissOptionsMenu(DocumentInteractionController&) override
    {
        calls.push_back("dismissed");
    }
    void documentInteractionControllerDidFailToOpen(DocumentInteractionController&, const DesktopEntry& entry) override
    {
        calls.push_back("failed " + entry.id);
    }
};

// The menu's button whose title is `title`.
std::shared_ptr<Button> menuButton(DocumentInteractionController& controller, const std::string& title)
{
    auto menu = controller.optionsMenu();
    if (!menu) return nullptr;
    for (int i = 0; i < menu->numberOfButtons(); ++i)
        if (menu->buttonTitleAtIndex(i) == title) return menu->buttons()[size_t(i)];
    return nullptr;
}

} // namespace

// Field codes: the file codes become the path or its file URL as one argument whatever it holds, "%%" a
// percent sign, the other codes nothing; quoting follows the desktop entry format.
TEST(DesktopEntry, ArgumentsFromExec)
{
    const std::string path = "/tmp/a b/it's \"x\" $(touch p); rm -rf ~.txt";
    const std::string url = URL::fileURL(path).absoluteString();
    EXPECT_EQ(path, URL::parse(url)->filePath());
    const struct {
        const char* exec;
        std::string expected; // "|"-joined, or "<error>"
    } cases[] = {
        {"viewer %f", "viewer|" + path},
        {"viewer %F --new", "viewer|" + path + "|--new"},
        {"\"/opt/my app/bin/view\" %U", "/opt/my app/bin/view|" + url},
        {"viewer %u", "viewer|" + url},
        {"viewer --icon %i %c %k %f", "viewer|--icon|" + path},
        {"viewer --file=%f", "viewer|--file=" + path},
        {"viewer 100%% %f", "viewer|100%|" + path},
        {"viewer \"quoted \\\"arg\\\"\" %f", "viewer|quoted \"arg\"|" + path},
        {"viewer", "viewer"},
        {"viewer \"unbalanced %f", "<error>"},
        {"%i", "<error>"},
    };
    for (const auto& c : cases) {
        DesktopEntry entry;
        entry.exec = c.exec;
        auto arguments = entry.arguments(path);
        EXPECT_EQ(c.expected, arguments ? joined(*arguments) : "<error>") << c.exec;
    }
}

// Types by glob (weight, then length; case rules), else by extension; handlers listing the type with the
// mimeapps.list default first, user entries hiding system ones of the same id, hidden and removed
// entries and our own entry left out.
TEST(DesktopApplications, TypesAndHandlersFromTheXdgFolders)
{
    DesktopFixture desktop;
    desktop.setGlobs("# globs\n50:text/plain:*.txt\n50:text/x-readme:README*\n80:text/x-special:*.special.txt\n"
                     "50:text/x-cs:*.CS:cs\n");
    const std::pair<const char*, const char*> types[] = {
        {"/x/a.txt", "text/plain"},
        {"/x/A.TXT", "text/plain"},
        {"/x/b.special.txt", "text/x-special"},
        {"/x/README", "text/x-readme"},
        {"/x/c.CS", "text/x-cs"},
        {"/x/report.pdf", "application/pdf"}, // by extension
        {"/x/photo.jpg", "image/jpeg"},
        {"/x/none", "application/octet-stream"},
    };
    for (const auto& [path, type] : types) EXPECT_EQ(type, DesktopApplications::mimeTypeForFile(path)) << path;
    EXPECT_NE("text/x-cs", DesktopApplications::mimeTypeForFile("/x/c.cs")); // a case-sensitive glob

    desktop.addEntry("sys", "a.desktop", "Alpha", "alpha %f", "text/plain;");
    desktop.addEntry("sys", "b.desktop", "Beta", "beta %f", "image/png;text/plain");
    desktop.addEntry("sys", "c.desktop", "Gamma", "gamma %f", "text/plain;");
    desktop.addEntry("data", "c.desktop", "Gamma", "gamma %f", "text/plain;", "Hidden=true\n");
    desktop.addEntry("sys", "d.desktop", "Delta", "delta %f", "text/plain;");
    desktop.addEntry("sys", "e.desktop", "Epsilon", "epsilon %f", "image/png;");
    desktop.addEntry("data", "a.desktop", "Alpha (mine)", "alpha --mine %f", "text/plain;");
    desktop.addEntry("sys", "morvelt.desktop", "Morvelt", "morvelt %u", "text/plain;");
    desktop.addEntry("sys", "kde/f.desktop", "Phi", "phi %f", "text/plain;");
    desktop.setMimeapps("[Default Applications]\ntext/plain=nothere.desktop;b.desktop;\n"
                        "[Removed Associations]\ntext/plain=d.desktop;\n");

    auto handlers = DesktopApplications::handlersForType("text/plain");
    EXPECT_EQ("b.desktop|a.desktop|kde-f.desktop", ids(handlers));
    ASSERT_EQ(3u, handlers.size());
    EXPECT_EQ("Alpha (mine)", handlers[1].name);
    EXPECT_EQ("b.desktop|e.desktop", ids(DesktopApplications::handlersForType("image/png")));
    EXPECT_EQ("", ids(DesktopApplications::handlersForType("application/zip")));
}

// Programs that want a terminal (Terminal=true) are not offered: we start handlers without one.
TEST(DesktopApplications, ProgramsThatNeedATerminalAreLeftOut)
{
    DesktopFixture desktop;
    desktop.addEntry("sys", "vi.desktop", "Vi", "vi %f", "text/plain;", "Terminal=true\n");
    desktop.addEntry("sys", "pager.desktop", "Pager", "less %f", "text/plain;", "Terminal = true\n");
    desktop.addEntry("sys", "editor.desktop", "Editor", "editor %f", "text/plain;", "Terminal=false\n");
    desktop.addEntry("sys", "viewer.desktop", "Viewer", "viewer %f", "text/plain;");
    // A user's entry of the same id that wants a terminal hides the system's one as well.
    desktop.addEntry("sys", "shadowed.desktop", "Shadowed", "shadowed %f", "text/plain;");
    desktop.addEntry("data", "shadowed.desktop", "Shadowed", "shadowed %f", "text/plain;", "Terminal=true\n");
    desktop.setMimeapps("[Default Applications]\ntext/plain=vi.desktop;\n");
    EXPECT_EQ("editor.desktop|viewer.desktop", ids(DesktopApplications::handlersForType("text/plain")));
}

// An entry whose TryExec program is not installed is left out: a TryExec with a "/" names the program's
// file, which must be an executable file; a bare name is looked for along $PATH.
TEST(DesktopApplications, EntriesWhoseTryExecProgramIsMissingAreLeftOut)
{
    DesktopFixture desktop;
    (void)FileManager::createNewFile(desktop.tmp / "bin/plain", "not a program");
    ScopedEnv path{"PATH", desktop.tmp / "bin"};
    const struct {
        const char* id;
        std::string tryExec; // empty: no TryExec line
        bool listed;
    } cases[] = {
        {"none.desktop", "", true},
        {"installed.desktop", desktop.recorder(), true},
        {"on-path.desktop", "record", true},
        {"missing.desktop", desktop.tmp / "bin/missing", false},
        {"missing-on-path.desktop", "no-such-program", false},
        {"not-executable.desktop", desktop.tmp / "bin/plain", false},
        {"folder.desktop", desktop.tmp / "bin", false},
        {"relative.desktop", "bin/record", false},
    };
    std::vector<std::string> wanted;
    for (const auto& c : cases) {
        desktop.addEntry("sys", c.id, c.id, "viewer %f", "text/plain;",
                         c.tryExec.empty() ? "" : "TryExec=" + c.tryExec + "\n");
        if (c.listed) wanted.push_back(c.id);
    }
    std::sort(wanted.begin(), wanted.end()); // handlers without a default come by id
    EXPECT_EQ(joined(wanted), ids(DesktopApplications::handlersForType("text/plain")));
}

// The applications folders are walked as desktop-file ids are made: a sub-folder's entries are listed
// once by the id of their path, a link back to a folder already walked (a loop) is not walked again,
// folders deeper than the bound are not read, and an entry too large to be one is skipped.
TEST(DesktopApplications, ApplicationFoldersAreWalkedOnceWithoutLoops)
{
    DesktopFixture desktop;
    desktop.addEntry("data", "viewer.desktop", "Viewer", "viewer %f", "text/plain;");
    desktop.addEntry("data", "loop/inner.desktop", "Inner", "inner %f", "text/plain;");
    const std::string loop = desktop.tmp / "data/applications/loop";
    for (const char* name : {"a", "b", "c"}) ASSERT_EQ(0, ::symlink(".", (loop + "/" + name).c_str()));
    ASSERT_EQ(0, ::symlink("..", (loop + "/up").c_str()));
    // A link to a folder outside is walked as a folder of its own.
    desktop.addEntry("sys", "elsewhere/outer.desktop", "Outer", "outer %f", "text/plain;");
    ASSERT_EQ(0,
              ::symlink((desktop.tmp / "sys/applications/elsewhere").c_str(),
                        (desktop.tmp / "data/applications/linked").c_str()));
    std::string deep = "d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12";
    desktop.addEntry("data", deep + "/deep.desktop", "Deep", "deep %f", "text/plain;");
    desktop.addEntry("data", "big.desktop", "Big", "big %f", "text/plain;",
                     "X-Padding=" + std::string(2 << 20, 'x') + "\n");

    auto handlers = DesktopApplications::handlersForType("text/plain");
    ASSERT_LE(handlers.size(), 10u);
    EXPECT_EQ("linked-outer.desktop|loop-inner.desktop|viewer.desktop|elsewhere-outer.desktop", ids(handlers));
}

// A pick starts the handler on the file without a shell: a name with blanks, quotes, "$(...)" and ";"
// arrives as one argument and nothing in it runs.
TEST(DocumentInteractionController, PickStartsTheHandlerWithTheFileAsOneArgument)
{
    DesktopFixture desktop;
    desktop.setGlobs("50:text/plain:*.txt\n");
    desktop.addEntry("data", "rec.desktop", "Recorder", "\"" + desktop.recorder() + "\" --open %f", "text/plain;");
    const std::string name = "it's \"x\" $(touch pwned); touch pwned2 .txt";
    const std::string path = desktop.tmp / name;
    std::ofstream(path) << "text";

    Driver driver(Driver::phone());
    auto owner = std::make_shared<Owner>();
    auto controller = DocumentInteractionController::create(path);
    controller->setDelegate(owner);
    ASSERT_TRUE(controller->presentOptionsMenuFromRect({0, 0, 10, 10}, driver.window(), true));
    driver.advance(1);
    ASSERT_TRUE(controller->optionsMenu() && controller->optionsMenu()->isVisible());
    EXPECT_EQ("Recorder|Preview|Cancel", [&] {
        std::vector<std::string> titles;
        for (int i = 0; i < controller->optionsMenu()->numberOfButtons(); ++i)
            titles.push_back(controller->optionsMenu()->buttonTitleAtIndex(i));
        return joined(titles);
    }());
    driver.tap(*menuButton(*controller, "Recorder"));
    driver.advance(1);
    auto recorded = desktop.recordedArguments();
    ASSERT_TRUE(recorded);
    EXPECT_EQ("--open|" + path, joined(*recorded));
    EXPECT_FALSE(FileManager::fileExists(desktop.tmp / "pwned"));
    EXPECT_FALSE(FileManager::fileExists("pwned2"));
    EXPECT_EQ("dismissed", joined(owner->calls));
    EXPECT_FALSE(controller->optionsMenu());
}

// No handler: NO and no menu. A handler that cannot start is reported to the owner. "Preview" presents the
// preview from the owner's view controller.
TEST(DocumentInteractionController, NoHandlerFailedStartAndPreview)
{
    DesktopFixture desktop;
    desktop.setGlobs("50:text/plain:*.txt\n");
    const std::string path = desktop.tmp / "a.txt";
    std::ofstream(path) << "text";
    Driver driver(Driver::pad());
    auto root = ViewController::create();
    driver.setRootViewController(root);
    auto owner = std::make_shared<Owner>();
    owner->presenter = root;

    auto none = DocumentInteractionController::create(path);
    none->setDelegate(owner);
    EXPECT_FALSE(none->presentOptionsMenuFromRect({}, *root->view(), true));
    EXPECT_FALSE(none->optionsMenu());

    desktop.addEntry("data", "broken.desktop", "Broken", desktop.tmp / "bin/missing %f", "text/plain;");
    auto broken = DocumentInteractionController::create(path);
    broken->setDelegate(owner);
    ASSERT_TRUE(broken->presentOptionsMenuFromRect({}, *root->view(), true));
    driver.advance(1);
    driver.tap(*menuButton(*broken, "Broken"));
    driver.advance(1);
    EXPECT_EQ("failed broken.desktop|dismissed", joined(owner->calls));

    owner->calls.clear();
    auto previewing = DocumentInteractionController::create(path);
    previewing->setDelegate(owner);
    ASSERT_TRUE(previewing->presentOptionsMenuFromRect({}, *root->view(), true));
    driver.advance(1);
    driver.tap(*menuButton(*previewing, "Preview"));
    driver.advance(1);
    waitForGlobalQueues();
    driver.layout();
    EXPECT_EQ("preview|dismissed", joined(owner->calls));
    auto shown = std::dynamic_pointer_cast<PreviewController>(root->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(path, shown->path());
    EXPECT_EQ(PreviewController::State::Text, shown->state());
}
