// The storage operations: clipboard, paste, delete, rename, new folder and files, the dialogs and the
// completion of a batch.
#include "browser/FileVC.h"

#include "platform/ui/Button.h"

namespace morvelt {

void FileVC::newDocBtnClick(Button&)
{
    // FIXME: creating a text file is not built yet.
}

void FileVC::newImgBtnClick(Button&)
{
    // FIXME: adding an image from the photo library is not built yet.
}

void FileVC::newPhotoBtnClick(Button&)
{
    // FIXME: adding a new photo is not built yet.
}

} // namespace morvelt
