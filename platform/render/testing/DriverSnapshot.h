#pragma once

namespace morvelt {

// Gives the headless test driver its PNG snapshots through the renderer. Linking the
// `render_driver_snapshot` object library installs it at start-up; calling this again is harmless.
void installDriverSnapshotRenderer();

} // namespace morvelt
