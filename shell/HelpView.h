#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/View.h"

#include <memory>

namespace morvelt {

class ImageView;

// The help overlay of the file browsers: a picture of the screen for the current orientation and idiom
// with an icon and a caption for the navigation bar, each tool-bar button and the row action, and on the
// iPad a pointer to the split-view divider. The creator adds it as the topmost subview of the view it
// covers and keeps no reference: the superview is its only owner. A touch ending on it removes it; it
// swallows every touch meanwhile. A turn of the device swaps the picture and brings it to the front;
// the rows follow their autoresizing. Main thread only.
class HelpView : public View {
public:
    // initWithFrame: the frame is the covered view's bounds.
    static std::shared_ptr<HelpView> create(const Rect& frame) { return make<HelpView>(frame); }

    // Puts the picture for the status-bar orientation and the idiom into the background view.
    void setBgImage();
    void deviceOrientationDidChange(const Notification& notification);

    std::shared_ptr<ImageView> bgView() const { return bgView_; }

    // Width of the captions: 500 on the iPad, 250 on the iPhone.
    static double captionWidth();

    // Responder
    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    friend class View; // View::make constructs it
    explicit HelpView(const Rect& frame) : View(frame) {}
    void didInit() override;

private:
    void addToolRows(double captionWidth);
    void addActionRow(double captionWidth);

    std::shared_ptr<ImageView> bgView_;
    NotificationToken orientationToken_;
};

} // namespace morvelt
