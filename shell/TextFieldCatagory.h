#pragma once

#include "platform/ui/TextField.h"

namespace morvelt {

// The text field of the application: it draws and edits its text 10 points in from its left edge.
// Every text field the application builds is one of these.
class TextFieldCatagory : public TextField {
public:
    using TextField::TextField;
    static std::shared_ptr<TextFieldCatagory> create(const Rect& frame = {}) { return make<TextFieldCatagory>(frame); }

    static constexpr double leftInset = 10;

    // Both answer (x + 10, y, width - 10, height) of the bounds they are given.
    Rect textRectForBounds(const Rect& bounds) const override;
    Rect editingRectForBounds(const Rect& bounds) const override;
};

} // namespace morvelt
