// The photo grid at scale, with the real CameraVC and the real clock, each measurement in a fresh
// process on a fresh container (the thumbnail cache starts empty every time):
//
//   morvelt-photo-grid [--photos N] [--large N] [--distinct N] [--mixed N] [--mixed-only] [--listing-only]
//                      [--folder DIR] [--keep]
//
// First, side by side with a gdk-pixbuf script (bench/photo-grid-pixbuf.py), the first full screen of
// a mixed folder of --mixed files (3,000: camera JPEGs with EXIF, PNGs, BMPs and files that are no
// pictures), the listing's time and bytes read, and the CPU time of turning down a 16,000-pixel square
// PNG (--mixed-only stops there, --listing-only runs only the last two). Then
//
// it makes two libraries of 12 MP JPEGs (one encoded picture, each distinct file made distinct by a
// comment segment of its own, so every decode costs the same as a camera's):
// - N distinct files (--photos, 2,000);
// - a large one of --large files (10,000) that are hard links to --distinct files (100) kept beside it:
//   a photo's identity is its file name, so every name is an asset of its own with its own thumbnail,
//   while the disk holds only the distinct files.
// Per measurement it prints its time and the process's peak resident memory:
// - first screen: from pushing the grid to every visible tile showing its thumbnail, with the files in
//   the page cache (warm) and evicted from it first (cold);
// - jump to the end: from setting the offset to the last screen to that screen filled;
// - scroll: to the end and back one screen at a time, each screen filled; the peak memory;
// - frames: the first drawing of the window with the grid (the launched window was drawn before), then
//   30 steps of 40 points from the filled middle while the thumbnails decode, each step timed whole:
//   the offset change, the posted work and the drawing;
// - paste: 20 photos written into My Files through the clipboard's folder paste.

#include "app/Screens.h"
#include "photos/CameraItem.h"
#include "photos/CameraVC.h"
#include "shell/AppDelegate.h"

#include "core/ClipboardDestinationDelegate.h"
#include "core/ClipboardManager.h"
#include "core/FileObject.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/tests/ThreadReads.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageDecoder.h"
#include "platform/services/PhotoAsset.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/tests/PictureFiles.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

using namespace morvelt;
using namespace morvelt::testing;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The process's peak resident size in MiB (VmHWM).
double peakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return -1;
}

// A picture with detail everywhere (gradients and stripes), so its JPEG is camera-like in size.
std::string pictureJpeg(int w, int h)
{
    auto bitmap = Bitmap::create(w, h);
    {
        GraphicsContext context(*bitmap);
        for (int x = 0; x < w; x += 8) {
            context.setFillColor(Color::rgba(double(x) / w, 0.5 + 0.5 * std::sin(x * 0.05), 0.3));
            context.fillRect({double(x), 0, 8, double(h)});
        }
        for (int y = 0; y < h; y += 24) {
            context.setFillColor(Color::rgba(0.1, double(y) / h, 0.8, 0.35));
            context.fillRect({0, double(y), double(w), 9});
        }
    }
    return bitmap->jpegData(0.9).value();
}

// N files of one picture, each with a comment segment of its own after the start marker.
bool makeLibrary(const std::string& folder, int count, int w, int h)
{
    const std::string marker = folder + "/.complete-" + std::to_string(count) + "-" + std::to_string(w);
    if (FileManager::fileExists(marker)) return true;
    (void)FileManager::removeItem(folder);
    if (!FileManager::createFolder(folder)) return false;
    const std::string jpeg = pictureJpeg(w, h);
    for (int i = 0; i < count; ++i) {
        const std::string text = "morvelt bench photo " + std::to_string(i);
        const size_t length = text.size() + 2;
        std::string comment = "\xFF\xFE";
        comment += char(length >> 8);
        comment += char(length & 0xff);
        comment += text;
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%05d.jpg", i);
        const std::string path = folder + name;
        std::ofstream(path, std::ios::binary) << jpeg.substr(0, 2) << comment << jpeg.substr(2);
        const timespec times[2] = {{1700000000 + i, 0}, {1700000000 + i, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    std::ofstream(marker) << "done";
    return true;
}

// `count` names in `folder`, each a hard link to one of the files of `sources` in turn.
bool makeLinkedLibrary(const std::string& folder, const std::string& sources, int count, int distinct)
{
    const std::string marker = folder + "/.complete-" + std::to_string(count) + "-" + std::to_string(distinct);
    if (FileManager::fileExists(marker)) return true;
    (void)FileManager::removeItem(folder);
    if (!makeLibrary(sources, distinct, 4000, 3000) || !FileManager::createFolder(folder)) return false;
    for (int i = 0; i < count; ++i) {
        char source[32], name[32];
        std::snprintf(source, sizeof source, "/IMG_%05d.jpg", i % distinct);
        std::snprintf(name, sizeof name, "/IMG_%05d.jpg", i);
        if (::link((sources + source).c_str(), (folder + name).c_str()) != 0) return false;
    }
    std::ofstream(marker) << "done";
    return true;
}

// `count` names of a folder as people keep them: of every 100, 45 camera JPEGs (2000 x 1500, EXIF of
// 8-60 KiB), 20 PNGs (800 x 600, text chunks of 1-100 KiB), 10 BMPs (640 x 480) and 25 files that are no
// pictures (text, documents, videos: 20-400 KiB). Each name is a hard link to one of 45 distinct files
// kept beside the folder in `sources`, so the disk holds only those; every name is an asset of its own.
bool makeMixedLibrary(const std::string& folder, const std::string& sources, int count)
{
    const std::string marker = folder + "/.complete-mixed-" + std::to_string(count);
    if (FileManager::fileExists(marker)) return true;
    (void)FileManager::removeItem(folder);
    (void)FileManager::removeItem(sources);
    if (!FileManager::createFolder(folder) || !FileManager::createFolder(sources)) return false;
    const std::string jpeg = pictureJpeg(2000, 1500), png = [] {
        auto bitmap = Bitmap::create(800, 600);
        GraphicsContext context(*bitmap);
        for (int x = 0; x < 800; x += 8) {
            context.setFillColor(Color::rgba(double(x) / 800, 0.5 + 0.5 * std::sin(x * 0.05), 0.3));
            context.fillRect({double(x), 0, 8, 600});
        }
        return bitmap->pngData().value();
    }();
    const std::string bmp = bmpPicture(640, 480);
    struct Source {
        std::string name;
        std::string bytes;
    };
    std::vector<Source> jpegs, pngs, bmps, others;
    for (int i = 0; i < 20; ++i)
        jpegs.push_back({"camera" + std::to_string(i) + ".jpg", jpegWithExif(jpeg, 8192 + i * 2700)});
    for (int i = 0; i < 10; ++i)
        pngs.push_back({"edited" + std::to_string(i) + ".png", pngWithText(png, 1024 + i * 10000)});
    for (int i = 0; i < 5; ++i) bmps.push_back({"scan" + std::to_string(i) + ".bmp", bmp});
    for (int i = 0; i < 10; ++i) {
        std::string bytes = i % 3 == 0 ? "%PDF-1.7\n"
            : i % 3 == 1               ? std::string("\0\0\0\x20"
                                                                   "ftypisom",
                                                     12)
                                       : "notes ";
        for (size_t n = 0; bytes.size() < size_t(20480 + i * 40960); ++n) bytes += char('a' + (n * 31 + i) % 26);
        others.push_back({"file" + std::to_string(i) + (i % 3 == 0 ? ".pdf" : i % 3 == 1 ? ".mp4" : ".txt"), bytes});
    }
    for (auto* group : {&jpegs, &pngs, &bmps, &others})
        for (const auto& source : *group) std::ofstream(sources + "/" + source.name, std::ios::binary) << source.bytes;
    for (int i = 0; i < count; ++i) {
        const int slot = i % 100;
        const Source& source = slot < 45 ? jpegs[size_t(i) % jpegs.size()]
            : slot < 65                  ? pngs[size_t(i) % pngs.size()]
            : slot < 75                  ? bmps[size_t(i) % bmps.size()]
                                         : others[size_t(i) % others.size()];
        char name[48];
        std::snprintf(name, sizeof name, "/%05d-", i);
        if (::link((sources + "/" + source.name).c_str(), (folder + name + source.name).c_str()) != 0) return false;
    }
    std::ofstream(marker) << "done";
    return true;
}

// The first screen of the same folder with gdk-pixbuf alone (bench/photo-grid-pixbuf.py), `tiles`
// thumbnails, in a process of its own.
std::map<std::string, double> spawnPixbufScript(const std::string& library, int tiles)
{
    const std::string script = std::string(MORVELT_BENCH_SOURCE_DIR) + "/photo-grid-pixbuf.py";
    const std::string command = "/usr/bin/python3 '" + script + "' '" + library + "' " + std::to_string(tiles);
    std::map<std::string, double> values;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return values;
    char key[64];
    double value = 0;
    while (std::fscanf(pipe, "%63s %lf", key, &value) == 2) values[key] = value;
    if (::pclose(pipe) != 0) values.clear();
    return values;
}

// The library's listing of the folder alone, on this thread: its time and the bytes it read.
void listMixedFolder(const std::string& folder, int count)
{
    const uint64_t before = bytesReadByThisThread();
    const auto start = Clock::now();
    auto assets = PhotoLibrary::listAssets(folder);
    const double ms = msSince(start);
    const double read = double(bytesReadByThisThread() - before);
    std::printf("%-34s  %.0f ms, %zu listed, %.2f MB read (%.0f bytes a file)\n", "listing the mixed folder:", ms,
                assets ? assets->size() : 0, read / 1e6, read / count);
    std::fflush(stdout);
}

// CPU time of turning down a 16,000-pixel square PNG (real picture data: rows of zeros, deflated), as
// the listing does now (its header) and as a header-only decode fed 64 KiB at a time did.
void refuseHugePng(const std::string& folder)
{
    const std::string path = folder + "/huge-16000.png";
    if (!FileManager::fileExists(path)) {
        const uint32_t side = 16000;
        std::string raw(size_t(side) * 3 + 1, '\0');
        z_stream z{};
        deflateInit(&z, 1);
        std::string deflated;
        std::vector<unsigned char> out(1 << 20);
        for (uint32_t row = 0; row < side; ++row) {
            z.next_in = reinterpret_cast<Bytef*>(raw.data());
            z.avail_in = uInt(raw.size());
            do {
                z.next_out = out.data();
                z.avail_out = uInt(out.size());
                deflate(&z, row + 1 == side ? Z_FINISH : Z_NO_FLUSH);
                deflated.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        const std::string ihdr = bigEndian(side) + bigEndian(side) + std::string("\x08\x02\x00\x00\x00", 5);
        std::ofstream(path, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) +
                pngChunk("IDAT", deflated) + pngChunk("IEND", "");
    }
    auto cpuMs = [] {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
    };
    double start = cpuMs();
    const bool listed = PhotoAsset::probe(folder, "huge-16000.png") != nullptr;
    const double probe = cpuMs() - start;
    start = cpuMs();
    ImageDecoder decoder(ImageDecoder::HeaderOnly{});
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::vector<char> buffer(64 * 1024);
        ssize_t n;
        while (fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0 &&
               decoder.write(buffer.data(), size_t(n)) && decoder.declaredWidth() <= 0) {}
        if (fd >= 0) ::close(fd);
    }
    const double headerDecode = cpuMs() - start;
    std::printf("%-34s  listing %.2f ms CPU (%s); a header-only decode fed 64 KiB at a time %.1f ms CPU\n",
                "16,000 x 16,000 PNG turned down:", probe, listed ? "listed!" : "refused", headerDecode);
    std::fflush(stdout);
}

void evictFromPageCache(const std::string& folder)
{
    auto names = FileManager::contentsOfDirectory(folder);
    if (!names) return;
    for (const auto& name : *names) {
        const int fd = ::open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// ---- The measured process ----

struct App {
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<CameraVC> camera;
};

bool visibleFilled(CameraVC& camera)
{
    auto scroll = camera.scroll();
    if (!scroll || camera.items().empty()) return false;
    const Rect visible = scroll->bounds();
    for (const auto& item : camera.items())
        if (item->frame().intersects(visible) && !item->holdsPicture()) return false;
    return true;
}

bool runUntil(const std::function<bool()>& condition, double seconds = 120)
{
    return RunLoop::main().runUntil(condition, seconds);
}

App launch(const std::string& home, const std::string& library)
{
    RunLoop::main().adoptCurrentThread();
    ::setenv("MORVELT_SETTING_PHOTO_LIBRARY_FOLDER", library.c_str(), 1);
    auto container = Container::open(home);
    if (!container) std::exit(3);
    Container::setCurrent(*container);
    Device::current().setUserInterfaceIdiom(UserInterfaceIdiom::Pad);
    Screen::mainScreen().setPortraitSize(Screen::defaultSize(UserInterfaceIdiom::Pad));
    Application& application = Application::shared();
    application.setStatusBarOrientation(Orientation::LandscapeRight);
    App app;
    app.delegate = AppDelegate::create(std::make_shared<Screens>());
    application.setDelegate(app.delegate);
    if (!application.finishLaunching()) std::exit(3);
    RunLoop::main().drain();
    // The launched window is drawn once, as on screen, before the grid comes.
    if (!Renderer::snapshot(*app.delegate->window())) std::exit(3);
    return app;
}

void openGrid(App& app)
{
    app.camera = CameraVC::create();
    app.camera->setIsMaster(false);
    app.delegate->detailNC()->pushViewController(app.camera, false);
    app.delegate->window()->layoutIfNeeded();
}

void result(const std::string& key, double value)
{
    std::printf("%s %.1f\n", key.c_str(), value);
}

struct Answers : ClipboardDestinationDelegate {
    int yes = 0, no = 0;
    void fileDidPasteToFolder(bool ok) override { ++(ok ? yes : no); }
};

int child(const std::string& mode, const std::string& library, const std::string& home)
{
    App app = launch(home, library);
    const auto start = Clock::now();
    openGrid(app);
    CameraVC& camera = *app.camera;
    if (mode == "first-screen") {
        if (!runUntil([&] { return visibleFilled(camera); })) return 4;
        result("ms", msSince(start));
        result("tiles", double(camera.items().size()));
        const Rect visible = camera.scroll()->bounds();
        result("visible", double(std::count_if(camera.items().begin(), camera.items().end(), [&](const auto& item) {
                   return item->frame().intersects(visible);
               })));
        result("peak", peakMiB());
        return 0;
    }
    if (!runUntil([&] { return visibleFilled(camera); })) return 4;
    auto scroll = camera.scroll();
    const double page = scroll->bounds().height();
    const double end = std::max(0.0, scroll->contentSize().height - page);
    if (mode == "jump-end") {
        const auto jump = Clock::now();
        scroll->setContentOffset({0, end});
        if (!runUntil([&] { return visibleFilled(camera); })) return 4;
        result("ms", msSince(jump));
        result("peak", peakMiB());
        return 0;
    }
    if (mode == "scroll") {
        const auto begin = Clock::now();
        for (double y = 0; y <= end; y += page) {
            scroll->setContentOffset({0, std::min(y, end)});
            if (!runUntil([&] { return visibleFilled(camera); })) return 4;
        }
        for (double y = end; y >= 0; y -= page) {
            scroll->setContentOffset({0, std::max(y, 0.0)});
            if (!runUntil([&] { return visibleFilled(camera); })) return 4;
        }
        result("ms", msSince(begin));
        result("peak", peakMiB());
        return 0;
    }
    if (mode == "frames") {
        result("ms", msSince(start));
        result("tiles", double(camera.items().size()));
        // The grid's first drawing scales the backgrounds of its pane once.
        const auto first = Clock::now();
        if (!Renderer::snapshot(*app.delegate->window())) return 5;
        result("first-draw", msSince(first));
        // Steps of scrolling from the middle, once its screen is filled and drawn (the jump there is not
        // a step: "jump-end" times one).
        scroll->setContentOffset({0, end / 2});
        if (!runUntil([&] { return visibleFilled(camera); })) return 4;
        if (!Renderer::snapshot(*app.delegate->window())) return 5;
        std::vector<double> frames;
        for (int frame = 1; frame <= 30; ++frame) {
            const auto step = Clock::now();
            scroll->setContentOffset({0, end / 2 + frame * 40});
            RunLoop::main().drain();
            if (!Renderer::snapshot(*app.delegate->window())) return 5;
            frames.push_back(msSince(step));
        }
        std::sort(frames.begin(), frames.end());
        result("frame-median", frames[frames.size() / 2]);
        result("frame-slowest", frames.back());
        if (!runUntil([&] { return visibleFilled(camera); })) return 4;
        result("peak", peakMiB());
        return 0;
    }
    if (mode == "paste") {
        for (size_t i = 0; i < 20 && i < camera.items().size(); ++i)
            camera.cameraItemCheckBoxDidTouch(*camera.items()[i]);
        camera.copySelectedPhotos();
        auto& clipboard = ClipboardManager::sharedManager();
        auto answers = std::make_shared<Answers>();
        clipboard.setDestDelegate(answers);
        const std::string docs = Container::current()->documents();
        const auto paste = Clock::now();
        for (const auto& file : clipboard.files())
            clipboard.sourceDelegate()->needPasteToFolderFile(file, docs + "/" + file->displayName(), false);
        const size_t count = clipboard.files().size();
        if (!runUntil([&] { return size_t(answers->yes + answers->no) == count; })) return 4;
        result("ms", msSince(paste));
        result("written", answers->yes);
        result("peak", peakMiB());
        return 0;
    }
    return 2;
}

// ---- The driver ----

std::string selfPath()
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return {};
    self[n] = 0;
    return self;
}

std::map<std::string, double> spawn(const std::string& mode, const std::string& library)
{
    char pattern[] = "/tmp/morvelt-photo-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return {};
    const std::string home = pattern;
    const std::string out = home + ".out";
    std::vector<std::string> args{selfPath(), "--child", mode, library, home};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    int status = 0;
    const bool started = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (started) ::waitpid(pid, &status, 0);
    std::map<std::string, double> values;
    std::ifstream in(out);
    std::string key;
    double value = 0;
    while (in >> key >> value) values[key] = value;
    (void)FileManager::removeItem(home);
    (void)FileManager::removeItem(out);
    if (!started || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", mode.c_str(), status);
        return {};
    }
    return values;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 4 && args[0] == "--child") return child(args[1], args[2], args[3]);

    int photos = 2000, large = 10000, distinct = 100, mixed = 3000;
    bool mixedOnly = false, listingOnly = false;
    std::string folder = "/tmp/morvelt-photo-bench-libraries";
    bool keep = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--photos" && i + 1 < args.size()) photos = std::max(30, std::atoi(args[++i].c_str()));
        else if (args[i] == "--large" && i + 1 < args.size()) large = std::max(30, std::atoi(args[++i].c_str()));
        else if (args[i] == "--distinct" && i + 1 < args.size()) distinct = std::max(1, std::atoi(args[++i].c_str()));
        else if (args[i] == "--folder" && i + 1 < args.size()) folder = args[++i];
        else if (args[i] == "--mixed" && i + 1 < args.size()) mixed = std::max(100, std::atoi(args[++i].c_str()));
        else if (args[i] == "--mixed-only") mixedOnly = true;
        else if (args[i] == "--listing-only") listingOnly = true;
        else if (args[i] == "--keep") keep = true;
    }
    const std::string big = folder + "/big", huge = folder + "/large", sources = folder + "/large-sources";
    const std::string mixedFolder = folder + "/mixed", mixedSources = folder + "/mixed-sources";
    std::printf("making a mixed folder of %d files in %s ...\n", mixed, mixedFolder.c_str());
    std::fflush(stdout);
    if (!makeMixedLibrary(mixedFolder, mixedSources, mixed)) return 1;
    listMixedFolder(mixedFolder, mixed);
    if (listingOnly) {
        refuseHugePng(folder);
        return 0;
    }
    // The first full screen of the mixed folder, ours and gdk-pixbuf's, in turns, warm then cold.
    for (const bool cold : {false, true}) {
        for (int run = 0; run < 3; ++run) {
            if (cold) evictFromPageCache(mixedSources);
            else spawn("first-screen", mixedFolder); // fills the page cache
            auto ours = spawn("first-screen", mixedFolder);
            if (cold) evictFromPageCache(mixedSources);
            auto theirs = spawnPixbufScript(mixedFolder, ours.count("visible") ? int(ours["visible"]) : 24);
            std::printf("mixed %d, first screen, %s:  morvelt %.0f ms (%.0f tiles, peak %.0f MiB)   gdk-pixbuf script "
                        "%.0f ms (%.0f listed, %.0f thumbnails)\n",
                        mixed, cold ? "cold" : "warm", ours["ms"], ours["visible"], ours["peak"], theirs["ms"],
                        theirs["listed"], theirs["thumbnails"]);
            std::fflush(stdout);
        }
    }
    refuseHugePng(folder);
    if (mixedOnly) {
        if (!keep) (void)FileManager::removeItem(folder);
        return 0;
    }
    std::printf("making %d 12 MP JPEGs, and %d names linked to %d more, in %s ...\n", photos, large, distinct,
                folder.c_str());
    std::fflush(stdout);
    if (!makeLibrary(big, photos, 4000, 3000) || !makeLinkedLibrary(huge, sources, large, distinct)) return 1;

    auto report = [](const char* what, const std::map<std::string, double>& v, const char* goal) {
        if (v.empty()) return;
        std::printf("%-34s", what);
        for (const auto& [key, value] : v) std::printf("  %s %.1f", key.c_str(), value);
        std::printf("   (%s)\n", goal);
        std::fflush(stdout);
    };
    spawn("first-screen", big); // fills the page cache
    report("first screen, warm:", spawn("first-screen", big), "goal <= 1500 ms");
    evictFromPageCache(big);
    report("first screen, cold:", spawn("first-screen", big), "goal <= 3000 ms");
    report("jump to the end:", spawn("jump-end", big), "goal <= 1000 ms");
    report("scroll to the end and back:", spawn("scroll", big), "goal peak <= 96 MiB");
    report("20 photos into My Files:", spawn("paste", big), "goal <= 8000 ms, <= 320 MiB");
    spawn("first-screen", huge);
    report("large, first screen, warm:", spawn("first-screen", huge), "goal <= 3000 ms");
    evictFromPageCache(sources);
    report("large, first screen, cold:", spawn("first-screen", huge), "goal <= 3000 ms");
    report("large, frames:", spawn("frames", huge), "goal frame <= 16 ms");
    report("large, scroll to the end and back:", spawn("scroll", huge), "goal peak <= 128 MiB");
    if (!keep) (void)FileManager::removeItem(folder);
    return 0;
}
