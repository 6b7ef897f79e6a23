#pragma once

#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class Bitmap;
class Button;
class ImageView;
class Label;
class TextView;

// The platform's preview of one local file: the picture when it decodes as an image, the text when it
// is UTF-8 text (up to textLimit bytes), else a card with the file's name and size. A bar on top shows
// the name and a "Done" button that dismisses the preview. The file is read on a worker when the view
// loads (regular files only: a FIFO or device shows the card) and shown on the main queue. Main thread
// otherwise.
class PreviewController : public ViewController {
public:
    static std::shared_ptr<PreviewController> create(std::string path);

    enum class Kind { Loading, Image, Text, Card };
    Kind kind() const { return kind_; }
    const std::string& path() const { return path_; }

    static constexpr double barHeight = 44;
    static constexpr uint64_t textLimit = 4 * 1024 * 1024;

    // The views, for tests.
    std::shared_ptr<ImageView> imageView() const { return imageView_; }
    std::shared_ptr<TextView> textView() const { return textView_; }
    std::shared_ptr<Label> cardLabel() const { return cardLabel_; }
    std::shared_ptr<Button> doneButton() const { return doneButton_; }

    // "12 bytes", "1.5 KB", "3.2 MB", "1.1 GB".
    static std::string sizeText(uint64_t size);

    // ViewController
    void viewDidLoad() override;

private:
    explicit PreviewController(std::string path) : path_(std::move(path)) {}
    struct Loaded {
        Kind kind = Kind::Card;
        std::shared_ptr<const Bitmap> image;
        std::string text;
        std::optional<uint64_t> size;
    };
    static Loaded load(const std::string& path);
    void show(Loaded loaded);
    void done(Button&);

    std::string path_;
    Kind kind_ = Kind::Loading;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<TextView> textView_;
    std::shared_ptr<Label> cardLabel_;
    std::shared_ptr<Button> doneButton_;
};

} // namespace morvelt
