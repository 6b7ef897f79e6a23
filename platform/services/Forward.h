#pragma once

namespace morvelt {
class ProgressOverlay;
} // namespace morvelt
