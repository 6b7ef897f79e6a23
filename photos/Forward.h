/*
 * Forward declarations of the photo screen's classes, so headers can name them without including
 * their definitions.
 */
#pragma once

namespace morvelt {
class CameraItem;
class CameraItemDelegate;
class CameraVC;
class PhotoPasteJob;
} // namespace morvelt
