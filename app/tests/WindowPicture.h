#pragma once

#include <memory>
#include <string>

namespace morvelt {

class Bitmap;

// What X window `id` (a decimal window id) shows on X display `display` now, read from the server; nullptr
// when the display or the window cannot be read or the window is not shown.
std::shared_ptr<Bitmap> windowPicture(const std::string& display, const std::string& id);

} // namespace morvelt
