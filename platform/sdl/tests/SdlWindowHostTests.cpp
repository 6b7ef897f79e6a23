#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/sdl/ContentFit.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/ui/Pasteboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

using namespace morvelt;

namespace {

// Records what the host passes on, as short text.
class RecordingContent final : public WindowContent {
public:
    Size windowSize() const override { return size; }
    bool needsRedraw() const override { return changed; }
    void draw(GraphicsContext& c) override
    {
        ++draws;
        changed = false;
        c.fillRect({0, 0, size.width, size.height}, Color::rgba(0, 0, 1));
        c.fillRect({0, 0, 10, 10}, Color::rgba(1, 0, 0));
    }
    void touch(TouchPhase phase, Point p) override
    {
        static const char* names[] = {"began", "moved", "ended", "cancelled"};
        log << names[int(phase)] << "(" << p.x << "," << p.y << ") ";
    }
    void scrollWheel(Point p, Point delta) override
    {
        log << "wheel(" << p.x << "," << p.y << " by " << delta.x << "," << delta.y << ") ";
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
    bool changed = false;
    int draws = 0;
    std::ostringstream log;
};

class SdlWindowHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RunLoop::main().resetToRealClock();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto opened = SdlWindowHost::open(content, "test", SdlWindowHost::Renderer::Software);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        host = std::move(opened.value());
        host->handlePendingEvents(); // the window's own start-up events
        content.log.str("");
    }
    void TearDown() override
    {
        host.reset();
        RunLoop::main().resetForTesting();
    }

    // Mouse events in window coordinates, as the window system sends them; SDL maps them to content
    // points on the way into the queue.
    void mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT)
    {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(host->sdlWindow());
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = SDL_GetWindowID(host->sdlWindow());
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
        }
        SDL_PushEvent(&e);
    }
    void wheel(float x, float y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SDL_GetWindowID(host->sdlWindow());
        e.wheel.preciseX = x;
        e.wheel.preciseY = y;
        e.wheel.direction = direction;
        SDL_PushEvent(&e);
    }
    void resizeWindow(int w, int h)
    {
        SDL_SetWindowSize(host->sdlWindow(), w, h);
        host->handlePendingEvents();
        host->redrawIfNeeded();
    }
    // What the window shows at a point of the window (the software renderer draws into its surface).
    Color shown(int x, int y)
    {
        SDL_Surface* surface = SDL_GetWindowSurface(host->sdlWindow());
        Uint32 pixel = 0;
        std::memcpy(&pixel, static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * 4, 4);
        Uint8 r = 0, g = 0, b = 0;
        SDL_GetRGB(pixel, surface->format, &r, &g, &b);
        return Color::rgba(r / 255.0, g / 255.0, b / 255.0);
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

TEST_F(SdlWindowHostTest, AnIdleWindowSleepsUntilTheNextTimerAndDrawsNothing)
{
    host->runOnce(0); // the first frame
    const int firstDraws = content.draws;
    ASSERT_EQ(1, firstDraws);

    // A timer that changes nothing shown: each pass sleeps until it is due, and nothing is drawn.
    int fired = 0;
    auto timer = RunLoop::main().scheduleTimer(
        0.05, [&] { ++fired; }, true);
    int passes = 0;
    while (fired < 6) {
        ASSERT_TRUE(host->runOnce(10));
        ++passes;
    }
    timer->invalidate();
    EXPECT_EQ(firstDraws, content.draws) << "no change, no repaint";
    // Polling would make five passes per firing; waiting for the timer makes about one (an early
    // wake-up by SDL's millisecond clock may add one).
    EXPECT_LE(passes, 2 * fired + 2);

    // Input that changes nothing shown draws nothing either; a change draws once.
    mouse(SDL_MOUSEMOTION, 30, 30);
    host->runOnce(0);
    EXPECT_EQ(firstDraws, content.draws);
    content.changed = true;
    host->runOnce(0);
    host->runOnce(0);
    EXPECT_EQ(firstDraws + 1, content.draws);
}

TEST_F(SdlWindowHostTest, ABlockPostedFromAnotherThreadWakesTheWait)
{
    host->runOnce(0);
    bool ran = false;
    std::thread([&] { RunLoop::main().post([&] { ran = true; }); }).join();
    SDL_Event wake;
    EXPECT_EQ(1, SDL_PeepEvents(&wake, 1, SDL_PEEKEVENT, host->wakeEventType(), host->wakeEventType()))
        << "the post pushed the event that ends SDL's wait";
    host->runOnce(0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(1, content.draws) << "running a block that changes nothing shown draws nothing";

    // A post while the pass sleeps ends the sleep: a lost wake-up would sleep the full 20 seconds. The
    // block posts once more from the main thread, so a pass that runs it ends without sleeping too.
    ran = false;
    const auto start = std::chrono::steady_clock::now();
    std::thread poster([&] {
        RunLoop::main().post([&] {
            ran = true;
            RunLoop::main().post([] {});
        });
    });
    EXPECT_TRUE(host->runOnce(20));
    poster.join();
    while (!ran) host->runOnce(20);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(SdlWindowHostTest, AResizedWindowShowsTheContentFittedAndClicksLandWhereItShows)
{
    host->redrawIfNeeded();
    // Wider than the content's aspect: half size, centred between bars.
    resizeWindow(640, 240);
    ASSERT_EQ(Size(160, 240), host->lastFrame()->size()) << "drawn at the device pixels it covers";
    EXPECT_EQ(Color::black(), shown(238, 2)) << "the bar left of the content";
    EXPECT_EQ(Color::rgba(1, 0, 0), shown(242, 2)) << "the content's red corner at half size";
    EXPECT_EQ(Color::rgba(0, 0, 1), shown(250, 2));
    mouse(SDL_MOUSEBUTTONDOWN, 242, 3);
    mouse(SDL_MOUSEMOTION, 260, 100);
    mouse(SDL_MOUSEBUTTONUP, 399, 239);
    EXPECT_EQ("began(4,6) moved(40,200) ended(318,478) ", handled());

    // Larger than the content: drawn sharp at twice the pixels, and the mouse maps back by half.
    resizeWindow(640, 960);
    ASSERT_EQ(Size(640, 960), host->lastFrame()->size());
    EXPECT_EQ(Color::rgba(1, 0, 0), host->lastFrame()->pixel(19, 19));
    EXPECT_EQ(Color::rgba(0, 0, 1), host->lastFrame()->pixel(21, 21));
    mouse(SDL_MOUSEBUTTONDOWN, 19, 19);
    EXPECT_EQ("began(9,9) ", handled());
}

TEST_F(SdlWindowHostTest, TheWheelScrollsAtThePointerInContentPoints)
{
    resizeWindow(640, 960);
    mouse(SDL_MOUSEMOTION, 100, 300);
    wheel(0, 1);
    wheel(0, -0.5f);
    wheel(2, 0);
    wheel(0, 1, SDL_MOUSEWHEEL_FLIPPED);
    EXPECT_EQ("wheel(50,150 by 0,-40) wheel(50,150 by 0,20) wheel(50,150 by 80,0) wheel(50,150 by 0,40) ", handled());
}

TEST_F(SdlWindowHostTest, TurningKeepsTheScaleWhereTheDisplayAllows)
{
    resizeWindow(640, 960);
    key(SDLK_r, KMOD_LCTRL);
    handled();
    SDL_Rect usable;
    ASSERT_EQ(0, SDL_GetDisplayUsableBounds(0, &usable));
    EXPECT_EQ(windowSizeFitting({480, 320}, 2, {double(usable.w), double(usable.h)}), host->windowSize());
    EXPECT_EQ(1.5, double(host->windowSize().width) / host->windowSize().height) << "the turned aspect";

    // Turned by the application itself: the next redraw fits the window to it.
    resizeWindow(480, 320);
    content.size = {320, 480};
    host->redrawIfNeeded();
    EXPECT_EQ(Size(320, 480), host->windowSize());
    EXPECT_EQ(Size(320, 480), host->lastFrame()->size());
}

// A turn that had to shrink the window to fit the display does not lower the scale the user chose: turned
// back, the window returns to its size before the turn.
TEST_F(SdlWindowHostTest, TurningBackRestoresTheSizeATurnHadToShrink)
{
    key(SDLK_r, KMOD_LCTRL);
    handled();
    SDL_Rect usable;
    ASSERT_EQ(0, SDL_GetDisplayUsableBounds(0, &usable));
    const Size available{double(usable.w), double(usable.h)};
    // The largest whole scale at which the landscape content fits, but the portrait one does not.
    const double scale = std::floor(std::min(available.width / 480, available.height / 320));
    ASSERT_GT(480 * scale, available.height) << "the display is too tall for this case";
    resizeWindow(int(480 * scale), int(320 * scale));
    const Size before = host->windowSize();
    ASSERT_EQ(Size(480 * scale, 320 * scale), before);

    key(SDLK_r, KMOD_LCTRL);
    handled();
    ASSERT_EQ(windowSizeFitting({320, 480}, scale, available), host->windowSize()) << "shrunk to fit";
    key(SDLK_r, KMOD_LCTRL);
    handled();
    EXPECT_EQ(before, host->windowSize());

    // A size the user gives the window is the scale from then on.
    resizeWindow(240, 160);
    key(SDLK_r, KMOD_LCTRL);
    key(SDLK_r, KMOD_LCTRL);
    handled();
    EXPECT_EQ(Size(240, 160), host->windowSize());
}

TEST(SdlWindowHostOpening, AContentLargerThanTheDisplayOpensScaledToItsUsableArea)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    RecordingContent content;
    content.size = {4000, 1000};
    auto opened = SdlWindowHost::open(content, "test", SdlWindowHost::Renderer::Software);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    SDL_Rect usable;
    ASSERT_EQ(0, SDL_GetDisplayUsableBounds(0, &usable));
    const Size size = (*opened)->windowSize();
    EXPECT_EQ(double(usable.w), size.width);
    EXPECT_EQ(std::floor(usable.w / 4.0), size.height);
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
