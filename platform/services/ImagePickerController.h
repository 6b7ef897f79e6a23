#pragma once

#include "platform/foundation/UserInfo.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class Bitmap;
class Button;
class ImagePickerController;
class ScrollView;

// Where a picker takes its pictures from (the platform's numbering).
enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

// The owner of a picker (held weakly). Called on the main thread.
class ImagePickerControllerDelegate {
public:
    // A picture was chosen: `info` holds the decoded picture, upright, under OriginalImageKey
    // (std::shared_ptr<const Bitmap>). The picker stays on screen until the owner dismisses it.
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                    const UserInfo& info) = 0;
    // Cancel was tapped; the picker has already closed itself. Optional.
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) { (void)picker; }

protected:
    ~ImagePickerControllerDelegate() = default;
};

// The platform's image picker: a grid of the decodable images of its source, a tap hands the chosen
// picture to the delegate. The photo library and the saved-photos album read the photo-library folder
// (PhotoLibraryFolder); a camera exists only where a test gives it a folder to take pictures from.
// Cancel (shown when presented modally) closes the picker by itself; in a popover a tap outside does.
//
// The images are listed and their thumbnails made on a worker when the view loads; the grid appears when
// they are ready (main queue). Main thread only otherwise.
class ImagePickerController : public ViewController {
public:
    static constexpr const char* OriginalImageKey = "UIImagePickerControllerOriginalImage";

    static std::shared_ptr<ImagePickerController> create();

    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    // The folder the camera takes its pictures from; none: the device has no camera.
    static void setCameraFolderForTesting(std::optional<std::string> folder);

    ImagePickerSourceType sourceType() const { return sourceType_; }
    void setSourceType(ImagePickerSourceType type) { sourceType_ = type; }
    std::shared_ptr<ImagePickerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The paths of the images in the grid, in name order (empty until they are loaded).
    const std::vector<std::string>& imagePaths() const { return paths_; }
    const std::vector<std::shared_ptr<Button>>& tiles() const { return tiles_; }
    std::shared_ptr<Button> cancelButton() const { return cancelButton_; }

    // Decodes the image of a tile and hands it to the delegate; an image that no longer decodes is
    // ignored.
    void pickImageAtIndex(size_t index);
    void cancel();

    static constexpr double tileSide = 75;
    static constexpr double tileGap = 4;
    static constexpr double barHeight = 44;

    // ViewController
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    struct Loaded {
        std::string path;
        std::shared_ptr<Bitmap> thumbnail;
    };
    std::string folder() const;
    void showImages(std::vector<Loaded> images);
    void tileTapped(Button& tile);

    ImagePickerSourceType sourceType_ = ImagePickerSourceType::PhotoLibrary;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::vector<std::string> paths_;
    std::vector<std::shared_ptr<Button>> tiles_;
    std::shared_ptr<ScrollView> grid_;
    std::shared_ptr<Button> cancelButton_;
};

} // namespace morvelt
