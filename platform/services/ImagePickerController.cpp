/*
 * Shows a grid of thumbnails for the picture files of the photo library folder or the camera
 * folder, and passes the one picked to the delegate. viewDidLoad builds the title bar, the Cancel
 * button and the scrolling grid, then lists and decodes the folder on a background queue. The
 * results go to showImages on the main queue through a weak pointer, so a picker released
 * meanwhile gets nothing. Tile tags index paths_, which pickImageAtIndex decodes again at full
 * size. The camera folder is one process-wide value behind a mutex, and while it is unset the
 * Camera source is unavailable.
 */
#include "platform/services/ImagePickerController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Bitmap.h"
#include "platform/services/PhotoLibraryFolder.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace morvelt {

namespace {

std::mutex cameraMutex;
// Unset means there is no camera source; it is set through setCameraFolderForTesting.
std::optional<std::string> cameraFolder;

std::optional<std::string> currentCameraFolder()
{
    std::lock_guard lock(cameraMutex);
    // Returns a copy made under the lock, so readers never share the string with a writer.
    return cameraFolder;
}

} // namespace

std::shared_ptr<ImagePickerController> ImagePickerController::create()
{
    auto picker = std::make_shared<ImagePickerController>();
    picker->setContentSizeForViewInPopover({320, 480});
    return picker;
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type)
{
    // Every source but Camera is available, and Camera only while a camera folder is set.
    return type != ImagePickerSourceType::Camera || currentCameraFolder().has_value();
}

void ImagePickerController::setCameraFolderForTesting(std::optional<std::string> folder)
{
    std::lock_guard lock(cameraMutex);
    cameraFolder = std::move(folder);
}

std::string ImagePickerController::folder() const
{
    // A camera picker with no folder set gets an empty path.
    if (sourceType_ == ImagePickerSourceType::Camera) return currentCameraFolder().value_or(std::string());
    return PhotoLibraryFolder::path();
}

void ImagePickerController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(Color::white(0.12));
    const double width = v->bounds().width();

    auto bar = Label::create({0, 0, width, barHeight});
    bar->setText(L(sourceType_ == ImagePickerSourceType::PhotoLibrary ? "Photos" : "Camera Roll"));
    bar->setTextAlignment(TextAlignment::Center);
    bar->setTextColor(Color::whiteColor());
    bar->setBackgroundColor(Color::white(0.2));
    bar->setAutoresizingMask(Autoresizing::FlexibleWidth);
    v->addSubview(bar);

    cancelButton_ = Button::create(ButtonType::Custom, {width - 80, 0, 80, barHeight});
    cancelButton_->setTitle(L("Cancel"), ControlState::Normal);
    cancelButton_->setTitleColor(Color::whiteColor(), ControlState::Normal);
    cancelButton_->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    cancelButton_->addTarget(std::static_pointer_cast<ImagePickerController>(sharedController()),
                             &ImagePickerController::cancel, ControlEvent::TouchUpInside);
    // Hidden unless presented modally; viewWillAppear checks again once the picker is shown.
    cancelButton_->setHidden(!presentingViewController());
    v->addSubview(cancelButton_);

    grid_ = ScrollView::create({0, barHeight, width, v->bounds().height() - barHeight});
    grid_->setAutoresizingMask(Autoresizing::FlexibleSize);
    v->addSubview(grid_);

    // List and make thumbnails off the main thread; only what decodes is shown.
    std::weak_ptr<ImagePickerController> weak = std::static_pointer_cast<ImagePickerController>(sharedController());
    const int side = int(tileSide);
    // The folder is read here on the main thread and captured by value, so the background work
    // never touches the controller.
    globalQueue(QueuePriority::High).async([weak, folder = folder(), side] {
        std::vector<Loaded> images;
        auto names = FileManager::contentsOfDirectory(folder);
        if (names) {
            std::sort(names->begin(), names->end());
            for (const auto& name : *names) {
                // Hidden names are skipped, and files that do not decode get no tile, so tile
                // indices follow decoded files only.
                if (name.empty() || name[0] == '.') continue;
                const std::string path = Path::stringByAppendingPathComponent(folder, name);
                if (auto bitmap = Bitmap::decodeFile(path))
                    images.push_back({path, bitmap->thumbnail(side, 0, 0, InterpolationQuality::Medium)});
            }
        }
        mainQueue().async([weak, images = std::move(images)]() mutable {
            if (auto self = weak.lock()) self->showImages(std::move(images));
        });
    });
}

void ImagePickerController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Only a modal picker has a Cancel of its own; a popover closes by a tap outside.
    if (cancelButton_) cancelButton_->setHidden(!presentingViewController());
}

void ImagePickerController::showImages(std::vector<Loaded> images)
{
    if (!grid_) return;
    const double width = grid_->bounds().width();
    // There is at least one column even when the grid is narrower than a tile. For instance, width
    // 320, side 75 and gap 4 give (320 - 4) / 79 = 4 columns.
    const int columns = std::max(1, int((width - tileGap) / (tileSide + tileGap)));
    auto self = std::static_pointer_cast<ImagePickerController>(sharedController());
    for (size_t i = 0; i < images.size(); ++i) {
        // Tiles fill rows left to right: with 4 columns, tile 5 sits in column 1 of row 1,
        // counting from 0.
        const double x = tileGap + double(i % size_t(columns)) * (tileSide + tileGap);
        const double y = tileGap + double(i / size_t(columns)) * (tileSide + tileGap);
        auto tile = Button::create(ButtonType::Custom, {x, y, tileSide, tileSide});
        tile->setImage(Image::withBitmap(images[i].thumbnail), ControlState::Normal);
        // tileTapped reads the tag back as the index into paths_, which grows in step with the
        // tiles.
        tile->setTag(int(i));
        tile->addTarget(self, &ImagePickerController::tileTapped, ControlEvent::TouchUpInside);
        grid_->addSubview(tile);
        tiles_.push_back(tile);
        paths_.push_back(std::move(images[i].path));
    }
    // Rows are rounded up, so 10 images in 4 columns take 3 rows.
    const size_t rows = (images.size() + size_t(columns) - 1) / size_t(columns);
    grid_->setContentSize({width, tileGap + double(rows) * (tileSide + tileGap)});
}

void ImagePickerController::tileTapped(Button& tile)
{
    pickImageAtIndex(size_t(tile.tag()));
}

void ImagePickerController::pickImageAtIndex(size_t index)
{
    if (index >= paths_.size()) return;
    // Decoding applies the picture's orientation, so the delegate gets it upright.
    std::shared_ptr<const Bitmap> picture = Bitmap::decodeFile(paths_[index]);
    if (!picture) return;
    UserInfo info;
    info.set(OriginalImageKey, picture);
    auto self = std::static_pointer_cast<ImagePickerController>(sharedController());
    if (auto d = delegate()) d->imagePickerControllerDidFinishPickingMediaWithInfo(*self, info);
}

void ImagePickerController::cancel()
{
    // Only a modal picker is dismissed here, but the delegate hears of the cancel either way.
    if (presentingViewController()) dismissViewController(true);
    auto self = std::static_pointer_cast<ImagePickerController>(sharedController());
    if (auto d = delegate()) d->imagePickerControllerDidCancel(*self);
}

} // namespace morvelt
