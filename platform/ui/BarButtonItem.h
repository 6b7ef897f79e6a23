#pragma once

#include "platform/ui/Image.h"

#include <functional>
#include <memory>
#include <string>

namespace morvelt {

class View;

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

// A button description for a bar: title or image, style, and an action. A bar that shows the item
// sets `view()` to the view standing for it, which is where popovers presented from the item point.
class BarButtonItem : public std::enable_shared_from_this<BarButtonItem> {
public:
    using Action = std::function<void(BarButtonItem&)>;

    static std::shared_ptr<BarButtonItem> create(const std::string& title, BarButtonItemStyle style,
                                                 Action action = {});
    template<typename T>
    static std::shared_ptr<BarButtonItem> create(const std::string& title, BarButtonItemStyle style,
                                                 const std::shared_ptr<T>& target, void (T::*method)(BarButtonItem&))
    {
        std::weak_ptr<T> weak = target;
        return create(title, style, [weak, method](BarButtonItem& item) {
            if (auto strong = weak.lock()) ((*strong).*method)(item);
        });
    }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image) { image_ = std::move(image); }
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style) { style_ = style; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    double width() const { return width_; }
    void setWidth(double width) { width_ = width; }

    void setAction(Action action) { action_ = std::move(action); }
    // What a bar calls when the item is tapped; nothing when disabled. The item stays alive meanwhile.
    void performAction();

    std::shared_ptr<View> view() const { return view_.lock(); }
    void setView(std::weak_ptr<View> view) { view_ = std::move(view); }

private:
    std::string title_;
    ImageRef image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    bool enabled_ = true;
    int tag_ = 0;
    double width_ = 0;
    Action action_;
    std::weak_ptr<View> view_;
};

} // namespace morvelt
