#include "platform/render/testing/DriverSnapshot.h"

#include "platform/render/Renderer.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"

namespace morvelt {

void installDriverSnapshotRenderer()
{
    Driver::setSnapshotRenderer(
        [](Window& window, const std::string& path) { return Renderer::writePNG(window, path).ok(); });
}

namespace {
// Runs when the object file is linked into a test program (object libraries always are).
const bool installed = (installDriverSnapshotRenderer(), true);
} // namespace

} // namespace morvelt
