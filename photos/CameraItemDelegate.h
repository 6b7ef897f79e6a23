#pragma once

namespace morvelt {

class CameraItem;

// Told by a photo tile where a touch ended. Both optional; main thread.
class CameraItemDelegate {
public:
    // A touch outside the check-box area.
    virtual void cameraItemDidTouch(CameraItem& item) { (void)item; }
    // A touch inside the check-box area (the check box's frame doubled).
    virtual void cameraItemCheckBoxDidTouch(CameraItem& item) { (void)item; }

protected:
    ~CameraItemDelegate() = default;
};

} // namespace morvelt
