#include "platform/foundation/Container.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/sdl/DocumentHandOver.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/ui/Pasteboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace morvelt;

namespace {

// Records what the host passes on, as short text.
class RecordingContent final : public WindowContent {
public:
    Size windowSize() const override { return size; }
    void draw(GraphicsContext& c) override
    {
        ++draws;
        c.fillRect({0, 0, size.width, size.height}, Color::rgba(0, 0, 1));
        c.fillRect({0, 0, 10, 10}, Color::rgba(1, 0, 0));
    }
    void touch(TouchPhase phase, Point p) override
    {
        static const char* names[] = {"began", "moved", "ended", "cancelled"};
        log << names[int(phase)] << "(" << p.x << "," << p.y << ") ";
    }
    void typeText(const std::string& text) override { log << "text(" << text << ") "; }
    void pressKey(EditingKey key, KeyModifiers modifiers) override
    {
        log << "key(" << int(key) << (modifiers.shift ? "+shift" : "") << ") ";
    }
    void setMarkedText(const std::string& text, size_t cursor) override
    {
        log << "marked(" << text << "@" << cursor << ") ";
    }
    void rotate() override
    {
        std::swap(size.width, size.height);
        log << "rotate ";
    }
    void filesDropped(const std::vector<std::string>& paths) override
    {
        for (const auto& p : paths) log << "drop(" << p << ") ";
    }
    void minimised() override { log << "minimised "; }
    void restored() override { log << "restored "; }

    Size size{320, 480};
    int draws = 0;
    std::ostringstream log;
};

class SdlWindowHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto opened = SdlWindowHost::open(content, "test", SdlWindowHost::Renderer::Software);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        host = std::move(opened.value());
        host->handlePendingEvents(); // the window's own start-up events
        content.log.str("");
    }

    void mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
        }
        SDL_PushEvent(&e);
    }
    void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }
    void windowEvent(Uint8 what)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    }
    std::string handled()
    {
        host->handlePendingEvents();
        std::string text = content.log.str();
        content.log.str("");
        return text;
    }

    RecordingContent content;
    std::unique_ptr<SdlWindowHost> host;
};

} // namespace

TEST_F(SdlWindowHostTest, MouseBecomesTouchesOnlyWhileTheLeftButtonIsDown)
{
    mouse(SDL_MOUSEMOTION, 1, 1); // hovering: no touch
    mouse(SDL_MOUSEBUTTONDOWN, 5, 6, SDL_BUTTON_RIGHT); // not the touch button
    mouse(SDL_MOUSEBUTTONDOWN, 10, 20);
    mouse(SDL_MOUSEMOTION, 15, 25);
    mouse(SDL_MOUSEBUTTONUP, 16, 26);
    mouse(SDL_MOUSEMOTION, 30, 30);
    EXPECT_EQ("began(10,20) moved(15,25) ended(16,26) ", handled());
}

TEST_F(SdlWindowHostTest, TypingGoesToTheContentAndCtrlRTurnsTheWindow)
{
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "é1");
    SDL_PushEvent(&text);
    key(SDLK_BACKSPACE);
    key(SDLK_RETURN);
    key(SDLK_a); // printable keys arrive as text input, not as keys
    EXPECT_EQ("text(é1) key(0) key(2) ", handled());

    mouse(SDL_MOUSEBUTTONDOWN, 10, 20);
    key(SDLK_r, KMOD_LCTRL);
    EXPECT_EQ("began(10,20) cancelled(0,0) rotate ", handled());
    EXPECT_EQ(Size(480, 320), host->windowSize());
}

TEST_F(SdlWindowHostTest, EditingShortcutsShiftAndCompositionsReachTheContent)
{
    key(SDLK_LEFT, KMOD_LSHIFT);
    key(SDLK_HOME);
    key(SDLK_a, KMOD_LCTRL);
    key(SDLK_c, KMOD_RCTRL);
    key(SDLK_x, KMOD_LCTRL);
    key(SDLK_v, KMOD_LCTRL | KMOD_LSHIFT);
    key(SDLK_ESCAPE);
    auto expected = [](EditingKey k, bool shift = false) {
        return "key(" + std::to_string(int(k)) + (shift ? "+shift" : "") + ") ";
    };
    EXPECT_EQ(expected(EditingKey::Left, true) + expected(EditingKey::Home) + expected(EditingKey::SelectAll) +
                  expected(EditingKey::Copy) + expected(EditingKey::Cut) + expected(EditingKey::Paste, true) +
                  expected(EditingKey::Escape),
              handled());

    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING;
    std::strcpy(editing.edit.text, "\u306b\u307b");
    editing.edit.start = 1;
    SDL_PushEvent(&editing);
    SDL_Event ended{};
    ended.type = SDL_TEXTEDITING;
    SDL_PushEvent(&ended);
    EXPECT_EQ("marked(\u306b\u307b@1) marked(@0) ", handled());
}

TEST_F(SdlWindowHostTest, TheDesktopClipboardIsTheGeneralPasteboardWhileTheWindowIsOpen)
{
    Pasteboard::general().setString("from the field");
    char* text = SDL_GetClipboardText();
    EXPECT_STREQ("from the field", text);
    SDL_free(text);
    SDL_SetClipboardText("from another program");
    EXPECT_EQ("from another program", Pasteboard::general().string());
    host.reset();
    Pasteboard::general().setString("kept in memory");
    EXPECT_EQ("kept in memory", Pasteboard::general().string());
}

TEST_F(SdlWindowHostTest, RedrawShowsTheContentAtTheWindowSize)
{
    host->redrawIfNeeded();
    ASSERT_TRUE(host->lastFrame());
    EXPECT_EQ(Size(320, 480), host->lastFrame()->size());
    EXPECT_EQ(Color::rgba(1, 0, 0), host->lastFrame()->pixel(5, 5));
    EXPECT_EQ(Color::rgba(0, 0, 1), host->lastFrame()->pixel(300, 400));
    const int draws = content.draws;
    host->redrawIfNeeded();
    EXPECT_EQ(draws, content.draws) << "nothing changed, nothing drawn";
    key(SDLK_r, KMOD_LCTRL);
    host->handlePendingEvents();
    host->redrawIfNeeded();
    EXPECT_EQ(Size(480, 320), host->lastFrame()->size());
}

TEST_F(SdlWindowHostTest, DroppedFilesAndClosing)
{
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = SDL_strdup("/tmp/some file.zip");
    SDL_PushEvent(&drop);
    EXPECT_EQ("drop(/tmp/some file.zip) ", handled());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(host->handlePendingEvents());
}

TEST(DocumentHandOver, CopiesIntoTheInboxUnderAFreeNameAndCallsTheHandler)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "handover";
    fs::remove_all(root);
    auto container = Container::open((root / "home").string());
    ASSERT_TRUE(container.ok());
    fs::create_directories(root / "outside");
    const std::string source = (root / "outside" / "photos.zip").string();
    std::ofstream(source) << "zip bytes";

    std::vector<std::string> handed;
    DocumentHandOver::setHandler(nullptr);
    EXPECT_FALSE(DocumentHandOver::handOver(source, **container).ok()) << "no one to take it: nothing copied";
    EXPECT_FALSE(fs::exists(DocumentHandOver::inboxFolder(**container)));

    DocumentHandOver::setHandler([&](const std::string& path) { handed.push_back(path); });
    auto first = DocumentHandOver::handOver(source, **container);
    auto second = DocumentHandOver::handOver(source, **container);
    ASSERT_TRUE(first.ok() && second.ok());
    const std::string inbox = DocumentHandOver::inboxFolder(**container);
    EXPECT_EQ(inbox + "/photos.zip", *first);
    EXPECT_EQ(inbox + "/photos-1.zip", *second);
    EXPECT_EQ((std::vector<std::string>{*first, *second}), handed);
    std::ifstream copied(*second);
    std::string content((std::istreambuf_iterator<char>(copied)), {});
    EXPECT_EQ("zip bytes", content);
    EXPECT_TRUE(fs::exists(source)) << "the dropped original stays where it was";
    DocumentHandOver::setHandler(nullptr);
}

// Minimising and restoring reach the content once per change; a restore without a minimise before it (a
// maximised window shrinking) is no return from the background.
TEST_F(SdlWindowHostTest, MinimiseAndRestoreReachTheContentOncePerChange)
{
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ("minimised restored minimised ", handled());
}
