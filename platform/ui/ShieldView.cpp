/*
 * Runs one copied handler for touches landing on the shield or passing through, keeping the view
 * alive meanwhile.
 */
#include "platform/ui/ShieldView.h"

namespace morvelt {

void ShieldView::touchesBegan(const TouchSet&, const Event&)
{
    auto self = sharedView();
    if (auto handler = onTouchDown_) handler();
}

void ShieldView::touchPassingThrough()
{
    auto self = sharedView();
    if (auto handler = onTouchDown_) handler();
}

} // namespace morvelt
