/*
 * Shifts the text and editing areas of the field 10 points right, narrowing them by as much.
 */
#include "shell/TextFieldCatagory.h"

namespace morvelt {

Rect TextFieldCatagory::textRectForBounds(const Rect& bounds) const
{
    return {bounds.x() + leftInset, bounds.y(), bounds.width() - leftInset, bounds.height()};
}

Rect TextFieldCatagory::editingRectForBounds(const Rect& bounds) const
{
    return textRectForBounds(bounds);
}

} // namespace morvelt
