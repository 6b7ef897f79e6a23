// Menus and gestures: the popover panels' callbacks, closing popovers, the tool-bar button states, the
// tap and drag gestures and the reactions to the other pane and the clipboard.
#include "browser/FileVC.h"

#include "shell/PopoverContent.h"

#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TapGestureRecognizer.h"

namespace morvelt {

// PopoverContentDelegate

std::optional<std::string> FileVC::textForBtnAtIndex(int index, PopoverContent& content)
{
    if (&content == popoverContentBreadcrumbs_.get()) return breadcrumbsTextForBtnAtIndex(index);
    // FIXME: the Add, Copy, Delete, Share and Archive menus are not built yet.
    return std::nullopt;
}

ImageRef FileVC::imageForBtnAtIndex(int index, PopoverContent& content)
{
    // Only the breadcrumbs menu has images.
    if (&content == popoverContentBreadcrumbs_.get()) return breadcrumbsImageForBtnAtIndex(index);
    return nullptr;
}

void FileVC::clickedBtnAtIndex(int index, PopoverContent& content)
{
    if (&content == popoverContentBreadcrumbs_.get()) breadcrumbsClickedBtnAtIndex(index);
    // FIXME: the entries of the other menus are not built yet.
}

// PopoverControllerDelegate

bool FileVC::popoverControllerShouldDismissPopover(PopoverController&)
{
    // The breadcrumbs popover clears no tool-bar highlight.
    // FIXME: the tool-bar menus clear their button's highlight here once they are built.
    return true;
}

void FileVC::selectedFilesDidModify()
{
    // FIXME: the tool-bar button states (Delete, Archive, Copy, Share) come with the menus; until then
    // buttons 1 to 4 stay disabled as the tool bar starts them.
}

void FileVC::handleTapGesture(TapGestureRecognizer&)
{
    // FIXME: clearing the selection by a tap beside the check boxes comes with the menus and gestures.
}

void FileVC::handlePanGesture(PanGestureRecognizer&)
{
    // FIXME: dragging the selection to the other pane comes with the menus and gestures.
}

void FileVC::clipBoardChangeNotification(const Notification&)
{
    // FIXME: the Copy button's state comes with the menus.
}

void FileVC::enterForeground()
{
    // FIXME: the Share button's state comes with the menus.
}

void FileVC::dragFilesNotification(const Notification&)
{
    // FIXME: pasting files dragged from the other pane comes with the operations and the menus.
}

void FileVC::copyNotification(const Notification&)
{
    // FIXME: opening the Copy menu after the other pane copied comes with the menus.
}

} // namespace morvelt
