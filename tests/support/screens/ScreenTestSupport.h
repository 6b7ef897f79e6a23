#pragma once

#include "platform/foundation/FileManager.h"
#include "platform/graphics/Bitmap.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace morvelt::testing {

inline std::string str(const Rect& r)
{
    std::ostringstream out;
    out << r;
    return out.str();
}

// Where a test program writes its screenshots: the folder its target names in MORVELT_SNAPSHOT_DIR
// (made on first use), else the working folder.
inline std::string snapshotPath(const std::string& name)
{
#ifdef MORVELT_SNAPSHOT_DIR
    (void)FileManager::createFolder(MORVELT_SNAPSHOT_DIR);
    return std::string(MORVELT_SNAPSHOT_DIR) + "/" + name;
#else
    return name;
#endif
}

// Registers the renderer with the driver when the drawing library has not done so.
inline void useRendererForSnapshots()
{
    if (Driver::hasSnapshotRenderer()) return;
    Driver::setSnapshotRenderer(
        [](Window& window, const std::string& path) { return Renderer::writePNG(window, path).ok(); });
}

// Writes the window's snapshot as `name` (see snapshotPath) for a person to look at, and answers the
// picture read back from that file, so that the test can check what it shows; null when nothing was
// written.
inline std::shared_ptr<Bitmap> snapshotPicture(const Driver& driver, const std::string& name)
{
    useRendererForSnapshots();
    const std::string path = snapshotPath(name);
    if (!driver.snapshot(path)) return nullptr;
    return Bitmap::decodeFile(path);
}

// The share of the pixels inside `view`'s frame that `picture` (a snapshot of the driver's window) shows
// otherwise than the same window drawn with `view` hidden: near 1 for a view that covers what lies
// beneath it, 0 for one that is covered by others, lies outside the window or draws nothing.
inline double shownShare(const Driver& driver, View& view, const Bitmap& picture)
{
    const Rect frame =
        driver.frameInWindow(view).intersection(Rect{0, 0, double(picture.width()), double(picture.height())});
    if (frame.width() < 1 || frame.height() < 1) return 0;
    const bool hidden = view.isHidden();
    view.setHidden(true);
    auto without = Renderer::snapshot(driver.window());
    view.setHidden(hidden);
    if (!without || without->width() != picture.width() || without->height() != picture.height()) return 0;
    int differing = 0, all = 0;
    for (int y = int(frame.y()); y < int(frame.maxY()); ++y) {
        for (int x = int(frame.x()); x < int(frame.maxX()); ++x) {
            const Color a = picture.pixel(x, y), b = without->pixel(x, y);
            ++all;
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a) > 0.06)
                ++differing;
        }
    }
    return all ? double(differing) / all : 0;
}

// Where `picture` (a snapshot of the driver's window) differs from the same window drawn with `views`
// hidden: the pixels that differ inside each view's frame (in the order given), and those that differ
// outside every one of them. A view drawn where it stands changes its own frame and nothing else.
struct Difference {
    std::vector<int> inside;
    int outside = 0;
};

inline Difference differenceOf(const Driver& driver, const std::vector<View*>& views, const Bitmap& picture)
{
    Difference result;
    result.inside.assign(views.size(), 0);
    std::vector<bool> hidden;
    std::vector<Rect> frames;
    for (View* view : views) {
        hidden.push_back(view->isHidden());
        frames.push_back(driver.frameInWindow(*view));
        view->setHidden(true);
    }
    auto without = Renderer::snapshot(driver.window());
    for (size_t i = 0; i < views.size(); ++i) views[i]->setHidden(hidden[i]);
    if (!without || without->width() != picture.width() || without->height() != picture.height()) {
        result.outside = -1;
        return result;
    }
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const Color a = picture.pixel(x, y), b = without->pixel(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) + std::abs(a.a - b.a) <= 0.06) continue;
            bool counted = false;
            for (size_t i = 0; i < frames.size(); ++i)
                if (frames[i].contains(Point{x + 0.5, y + 0.5})) {
                    ++result.inside[i];
                    counted = true;
                }
            if (!counted) ++result.outside;
        }
    }
    return result;
}

} // namespace morvelt::testing
