// morvelt-idle-window: how an idle window behaves. Opens the window host on a screen with a scrolled
// list, lets it settle, then measures over an idle period (default 10 s): redraws, loop passes, and
// the process's CPU time. Then a worker thread posts blocks that change a label, and the time from
// each post to the block running and to the frame showing its change is measured. Needs a display (Xvfb will
// do: see idle-window.sh).

#include "platform/foundation/RunLoop.h"
#include "platform/sdl/ApplicationWindowContent.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using namespace morvelt;
using Clock = std::chrono::steady_clock;

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A label that notes when a frame drawing it was made.
class StampedLabel final : public Label {
public:
    using Label::Label;
    void drawRect(GraphicsContext& context, const Rect& rect) override
    {
        Label::drawRect(context, rect);
        drawn = Clock::now();
    }
    Clock::time_point drawn;
};

std::shared_ptr<Window> makeScreen(std::shared_ptr<StampedLabel>& status)
{
    auto window = Window::create();
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    auto list = ScrollView::create(root->view()->bounds());
    list->setAutoresizingMask(Autoresizing::FlexibleSize);
    for (int row = 0; row < 50; ++row) {
        auto label = Label::create({20, 44.0 * row, 600, 44});
        label->setText("Row " + std::to_string(row + 1));
        list->addSubview(label);
    }
    list->setContentSize({root->view()->bounds().width(), 44.0 * 50});
    root->view()->addSubview(list);
    status = View::make<StampedLabel>(Rect{20, 0, 600, 44});
    status->setText("idle");
    root->view()->addSubview(status);
    window->makeKeyAndVisible();
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10;
    RunLoop::main().adoptCurrentThread();
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    Screen::mainScreen().setPortraitSize(Screen::defaultSize(UserInterfaceIdiom::Pad));
    Application::shared().setStatusBarOrientation(Orientation::LandscapeRight);
    std::shared_ptr<StampedLabel> status;
    auto window = makeScreen(status);

    ApplicationWindowContent content;
    auto opened = SdlWindowHost::open(content, "idle window");
    if (!opened) {
        std::fprintf(stderr, "morvelt-idle-window: %s\n", opened.error().message.c_str());
        return 1;
    }
    SdlWindowHost& host = **opened;
    // Settle: the first frames and the window manager's events.
    for (const auto until = Clock::now() + std::chrono::milliseconds(500); Clock::now() < until;) host.runOnce(0.05);

    const uint64_t redrawsBefore = host.redrawCount();
    const double cpuBefore = cpuSeconds();
    const auto idleStart = Clock::now();
    int passes = 0;
    for (const auto until = idleStart + std::chrono::duration<double>(idleSeconds); Clock::now() < until; ++passes)
        host.runOnce(std::chrono::duration<double>(until - Clock::now()).count());
    const double wall = millisecondsSince(idleStart) / 1000;
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("idle %.1f s: %llu redraws, %d loop passes, CPU %.3f s (%.2f %%)\n", wall,
                (unsigned long long)(host.redrawCount() - redrawsBefore), passes, cpu, 100 * cpu / wall);

    // Posts from a worker while the window sleeps: time to the block and to the frame showing it.
    constexpr int kPosts = 20;
    std::vector<double> toBlock, toFrame;
    Clock::time_point postTime;
    for (int i = 0; i < kPosts; ++i) {
        bool ran = false;
        std::thread worker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            postTime = Clock::now();
            RunLoop::main().post([&, i] {
                toBlock.push_back(millisecondsSince(postTime));
                status->setText("post " + std::to_string(i + 1));
                ran = true;
            });
        });
        // Each pass sleeps up to 100 ms, so the post (30 ms in) finds the host asleep.
        const uint64_t redraws = host.redrawCount();
        while (!ran || host.redrawCount() == redraws) host.runOnce(0.1);
        toFrame.push_back(std::chrono::duration<double, std::milli>(status->drawn - postTime).count());
        worker.join();
    }
    auto report = [](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("post from a worker to %s: median %.2f ms, max %.2f ms (a frame at 60 Hz: 16.7 ms)\n", what,
                    v[v.size() / 2], v.back());
    };
    report("the block running", toBlock);
    report("the frame drawn", toFrame);
    opened->reset();
    window.reset();
    return 0;
}
