#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

#include <memory>

namespace morvelt {

class TQRSplitViewController;

// Where a corners view sits on the divider.
using SplitCornersPosition = int;
namespace SplitCornersPositions {
constexpr SplitCornersPosition LeadingVertical = 0; // top end of a vertical divider
constexpr SplitCornersPosition TrailingVertical = 1; // bottom end of a vertical divider
constexpr SplitCornersPosition LeadingHorizontal = 2; // left end of a horizontal divider
constexpr SplitCornersPosition TrailingHorizontal = 3; // right end of a horizontal divider
} // namespace SplitCornersPositions

// Fills, in its colour, the two concave pieces that round the pane corners at one end of the divider.
// With a radius of 0 (all the container ever gives) it draws nothing. Takes no touches.
class TQRSplitCornersView : public View {
public:
    static std::shared_ptr<TQRSplitCornersView> create(const Rect& frame = {})
    {
        return make<TQRSplitCornersView>(frame);
    }

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    std::shared_ptr<TQRSplitViewController> splitViewController() const { return splitViewController_.lock(); }
    void setSplitViewController(std::weak_ptr<TQRSplitViewController> controller);
    SplitCornersPosition cornersPosition() const { return cornersPosition_; }
    void setCornersPosition(SplitCornersPosition position);
    const Color& cornerBackgroundColor() const { return cornerBackgroundColor_; }
    void setCornerBackgroundColor(const Color& color);

    void drawRect(GraphicsContext& context, const Rect& rect) override;

protected:
    friend class View; // View::make constructs it
    explicit TQRSplitCornersView(const Rect& frame) : View(frame) {}
    void didInit() override;

private:
    double cornerRadius_ = 0;
    std::weak_ptr<TQRSplitViewController> splitViewController_;
    SplitCornersPosition cornersPosition_ = SplitCornersPositions::LeadingVertical;
    Color cornerBackgroundColor_;
};

} // namespace morvelt
