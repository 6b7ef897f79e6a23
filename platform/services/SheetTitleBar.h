#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace morvelt {

// The bar along the top of a full-screen sheet: dark grey, `width` by `height` and as wide as its
// superview, with the title centred in bold white and a "Cancel" button at its left that calls `cancel`.
struct SheetTitleBar {
    std::shared_ptr<View> view;
    std::shared_ptr<Label> titleLabel;
    std::shared_ptr<Button> cancelButton;

    static SheetTitleBar create(double width, double height, const std::string& title, std::function<void()> cancel);
};

} // namespace morvelt
