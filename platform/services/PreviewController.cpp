#include "platform/services/PreviewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

#include <glib.h>

namespace morvelt {

namespace {

// Pictures larger than this on their longer side are scaled down while decoding.
constexpr int MaxImageSide = 4096;
// Larger files are not read: they get the card.
constexpr uint64_t MaxReadBytes = uint64_t(256) * 1024 * 1024;

} // namespace

std::shared_ptr<PreviewController> PreviewController::create(std::string path)
{
    return std::shared_ptr<PreviewController>(new PreviewController(std::move(path)));
}

std::string PreviewController::sizeText(uint64_t size)
{
    if (size < 1024) return std::to_string(size) + (size == 1 ? " byte" : " bytes");
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = double(size) / 1024;
    int unit = 0;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

PreviewController::Loaded PreviewController::load(const std::string& path)
{
    Loaded loaded;
    auto attributes = FileManager::attributesOfItem(path, FollowLinks::Yes);
    if (!attributes || attributes->type != FileType::File) return loaded; // a card (without a size)
    loaded.size = attributes->size;
    if (attributes->size > MaxReadBytes) return loaded;
    auto bytes = FileManager::readRegularFile(path);
    if (!bytes) return loaded;
    if (auto image = Bitmap::decodeData(*bytes, MaxImageSide)) {
        loaded.kind = Kind::Image;
        loaded.image = std::move(image);
    } else if (bytes->size() <= textLimit && bytes->find('\0') == std::string::npos &&
               g_utf8_validate(bytes->data(), gssize(bytes->size()), nullptr)) {
        loaded.kind = Kind::Text;
        loaded.text = std::move(*bytes);
    }
    return loaded;
}

void PreviewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(Color::white(0.12));
    const double width = v->bounds().width();

    auto bar = Label::create({0, 0, width, barHeight});
    bar->setText(Path::lastPathComponent(path_));
    bar->setTextAlignment(TextAlignment::Center);
    bar->setTextColor(Color::whiteColor());
    bar->setBackgroundColor(Color::white(0.2));
    bar->setAutoresizingMask(Autoresizing::FlexibleWidth);
    v->addSubview(bar);

    doneButton_ = Button::create(ButtonType::Custom, {width - 80, 0, 80, barHeight});
    doneButton_->setTitle(L("Done"), ControlState::Normal);
    doneButton_->setTitleColor(Color::whiteColor(), ControlState::Normal);
    doneButton_->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    doneButton_->addTarget(std::static_pointer_cast<PreviewController>(sharedController()), &PreviewController::done,
                           ControlEvent::TouchUpInside);
    v->addSubview(doneButton_);

    std::weak_ptr<PreviewController> weak = std::static_pointer_cast<PreviewController>(sharedController());
    globalQueue(QueuePriority::High).async([weak, path = path_] {
        Loaded loaded = load(path);
        mainQueue().async([weak, loaded = std::move(loaded)]() mutable {
            if (auto self = weak.lock()) self->show(std::move(loaded));
        });
    });
}

void PreviewController::show(Loaded loaded)
{
    auto v = view();
    const Rect content{0, barHeight, v->bounds().width(), v->bounds().height() - barHeight};
    kind_ = loaded.kind;
    switch (loaded.kind) {
    case Kind::Image:
        imageView_ = ImageView::create(content);
        imageView_->setImage(Image::withBitmap(loaded.image));
        imageView_->setContentMode(ContentMode::ScaleAspectFit);
        imageView_->setAutoresizingMask(Autoresizing::FlexibleSize);
        v->addSubview(imageView_);
        break;
    case Kind::Text:
        textView_ = TextView::create(content);
        textView_->setEditable(false);
        textView_->setText(loaded.text);
        textView_->setAutoresizingMask(Autoresizing::FlexibleSize);
        v->addSubview(textView_);
        break;
    case Kind::Card:
    case Kind::Loading:
        kind_ = Kind::Card;
        cardLabel_ = Label::create({20, content.origin.y + content.size.height / 2 - 40, content.size.width - 40, 80});
        cardLabel_->setNumberOfLines(2);
        cardLabel_->setTextAlignment(TextAlignment::Center);
        cardLabel_->setTextColor(Color::whiteColor());
        cardLabel_->setText(Path::lastPathComponent(path_) + "\n" +
                            (loaded.size ? sizeText(*loaded.size) : L("Could not open file")));
        cardLabel_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin |
                                        Autoresizing::FlexibleBottomMargin);
        v->addSubview(cardLabel_);
        break;
    }
}

void PreviewController::done(Button&)
{
    dismissViewController(true);
}

} // namespace morvelt
