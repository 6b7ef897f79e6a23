#pragma once

#include "platform/foundation/FileManager.h"
#include "platform/render/Renderer.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

#include <sstream>
#include <string>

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

} // namespace morvelt::testing
