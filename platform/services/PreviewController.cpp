/*
 * Shows one item of a data source in a content area below an optional title bar. reloadData asks
 * the source for the current item's path, and startLoad hands a PreviewContent load for the area's
 * device-pixel box to the lane. The result comes back on the main queue to show, which replaces
 * whatever view was shown. A generation counter, bumped on each start and when the source has no
 * items, lets only the newest load's result through. PreviewView reports size changes to
 * viewDidResize, which restarts a load still running for the old size, or decodes a reduced
 * picture again when the area has grown.
 */
#include "platform/services/PreviewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Path.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Bitmap.h"
#include "platform/services/PreviewContent.h"
#include "platform/services/PreviewLoadLane.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace morvelt {

namespace {

// The one file of a preview made with createForFile.
class SingleFileSource final : public PreviewControllerDataSource {
public:
    explicit SingleFileSource(URL url) : url_(std::move(url)) {}
    int numberOfPreviewItemsInPreviewController(PreviewController&) override { return 1; }
    // Answers the same single URL for any index it is asked about.
    std::optional<URL> previewControllerPreviewItemAtIndex(PreviewController&, int) override { return url_; }

private:
    URL url_;
};

// The controller's view: tells it when its size changes.
class PreviewView final : public View {
public:
    std::function<void()> didResize;

    void setFrame(const Rect& frame) override
    {
        const Size before = bounds().size;
        View::setFrame(frame);
        if (bounds().size != before && didResize) didResize();
    }
    void setBounds(const Rect& rect) override
    {
        const Size before = bounds().size;
        View::setBounds(rect);
        if (bounds().size != before && didResize) didResize();
    }

protected:
    friend class View;
    using View::View;
};

} // namespace

std::shared_ptr<PreviewController> PreviewController::create()
{
    // Every controller starts with a lane of its own; setLoadLane can swap in a shared one before
    // the view loads.
    auto controller = std::shared_ptr<PreviewController>(new PreviewController());
    controller->lane_ = PreviewLoadLane::create();
    return controller;
}

std::shared_ptr<PreviewController> PreviewController::createForFile(const std::string& path)
{
    auto controller = create();
    // The controller holds this source itself because dataSource_ is only a weak reference;
    // without ownDataSource_ the source would be freed as soon as this function returns.
    controller->ownDataSource_ = std::make_shared<SingleFileSource>(URL::fileURL(path));
    controller->dataSource_ = controller->ownDataSource_;
    controller->showsDoneBar_ = true;
    return controller;
}

PreviewController::~PreviewController()
{
    // Sets the running load's flag so the lane's work stops at its next check instead of decoding
    // for a controller that is gone.
    if (loadCancelled_) *loadCancelled_ = true;
}

std::string PreviewController::sizeText(uint64_t size)
{
    // Under 1024 it gives the exact count, singular only for 1. Above that it divides by 1024
    // until the value is under 1024 or the unit is TB, with one decimal: 1536 gives "1.5 KB", 1024
    // gives "1.0 KB", 5 MiB gives "5.0 MB".
    if (size < 1024) return std::to_string(size) + (size == 1 ? " byte" : " bytes");
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = double(size) / 1024;
    int unit = 0;
    // unit stops at 3, so units is never read past TB; a size of 1024 TB or more stays in TB.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

void PreviewController::setCurrentPreviewItemIndex(int index)
{
    currentIndex_ = index;
}

Rect PreviewController::contentFrame()
{
    const Rect bounds = view()->bounds();
    // With the bar, the content starts barHeight below the top and is that much shorter.
    const double top = showsDoneBar_ ? barHeight : 0;
    return {0, top, bounds.width(), bounds.height() - top};
}

void PreviewController::loadView()
{
    ViewController::loadView();
    // The base view is replaced by a PreviewView with the same frame and autoresizing so that size
    // changes can be reported. The callback holds the controller weakly so the view does not keep
    // it alive.
    auto v = View::make<PreviewView>(view()->frame());
    v->setAutoresizingMask(view()->autoresizingMask());
    std::weak_ptr<PreviewController> weak = std::static_pointer_cast<PreviewController>(sharedController());
    v->didResize = [weak] {
        if (auto self = weak.lock()) self->viewDidResize();
    };
    setView(v);
}

void PreviewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(Color::white(0.12));
    spinner_ = ActivityIndicatorView::create(ActivityIndicatorViewStyle::WhiteLarge);
    // Centred in the content area, with all four margins flexible so it stays centred as the view
    // resizes.
    spinner_->setCenter(contentFrame().center());
    spinner_->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin |
                                  Autoresizing::FlexibleTopMargin | Autoresizing::FlexibleBottomMargin);
    v->addSubview(spinner_);

    if (showsDoneBar_) {
        const double width = v->bounds().width();
        auto bar = Label::create({0, 0, width, barHeight});
        std::string name;
        // The title is the last path component of item 0's file path, or of the URL's path when it
        // has no file path.
        if (auto source = dataSource_.lock())
            if (auto url = source->previewControllerPreviewItemAtIndex(*this, 0))
                name = Path::lastPathComponent(url->filePath().value_or(url->path()));
        bar->setText(name);
        bar->setTextAlignment(TextAlignment::Center);
        bar->setTextColor(Color::whiteColor());
        bar->setBackgroundColor(Color::white(0.2));
        bar->setAutoresizingMask(Autoresizing::FlexibleWidth);
        v->addSubview(bar);

        // An 80-point button at the right end of the bar, kept there by its flexible left margin.
        doneButton_ = Button::create(ButtonType::Custom, {width - 80, 0, 80, barHeight});
        doneButton_->setTitle(L("Done"), ControlState::Normal);
        doneButton_->setTitleColor(Color::whiteColor(), ControlState::Normal);
        doneButton_->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
        doneButton_->addTarget(std::static_pointer_cast<PreviewController>(sharedController()),
                               &PreviewController::done, ControlEvent::TouchUpInside);
        v->addSubview(doneButton_);
    }
    // Runs last, so the spinner that reloadData starts already exists; this is where the first
    // load begins.
    reloadData();
}

void PreviewController::reloadData()
{
    // Before the view loads there is no spinner or content area to show in; viewDidLoad calls this
    // again.
    if (!isViewLoaded()) return;
    removeContent();
    path_.clear();
    auto source = dataSource_.lock();
    const int count = source ? source->numberOfPreviewItemsInPreviewController(*this) : 0;
    if (count <= 0) {
        // With no items, bumping the generation drops the result of any load already posted, and
        // setting its flag stops one still running.
        ++generation_;
        if (loadCancelled_) *loadCancelled_ = true;
        state_ = State::None;
        spinner_->stopAnimating();
        return;
    }
    auto url = source->previewControllerPreviewItemAtIndex(*this, currentIndex_);
    // An item with no URL or no file path leaves path_ empty, and loading an empty path gives the
    // card.
    auto filePath = url ? url->filePath() : std::nullopt;
    if (filePath) path_ = *filePath;
    state_ = State::Loading;
    spinner_->startAnimating();
    startLoad(false);
}

PreviewContent::Request PreviewController::request()
{
    const Rect frame = contentFrame();
    const double scale = Screen::mainScreen().scale();
    // The size is points times the screen scale, rounded, and never below 1, because
    // PreviewContent reads a 0 box as maxImageSide. For example, a 320 by 436 area at scale 2
    // gives 640 by 872.
    return {std::max<int64_t>(1, std::llround(frame.width() * scale)),
            std::max<int64_t>(1, std::llround(frame.height() * scale)), nullptr};
}

// Loads the current path through the lane; `keepShown`: a new decode of the picture shown, which stays
// until the new one replaces it.
void PreviewController::startLoad(bool keepShown)
{
    // Bumped before the load starts, so a result of any earlier load still on its way fails the
    // generation check in the posted block.
    ++generation_;
    const PreviewContent::Request box = request();
    // The box is recorded so viewDidResize can tell whether the area has changed since this load
    // started.
    decodedWidth_ = box.boxWidth;
    decodedHeight_ = box.boxHeight;
    // Weak, so a queued or running load does not keep a closed controller alive; its result is
    // then dropped.
    std::weak_ptr<PreviewController> weak = std::static_pointer_cast<PreviewController>(sharedController());
    loadCancelled_ = lane_->start(
        [weak, path = path_, generation = generation_, box, keepShown](const PreviewLoadLane::Cancelled& cancelled) {
            // No path: not a local file URL; loading "" gives the "Could not open file" card.
            PreviewContent::Request request = box;
            request.cancelled = &cancelled;
            PreviewContent content = PreviewContent::load(path, request);
            if (content.cancelled) return;
            if (keepShown && content.kind != PreviewContent::Kind::Image) return; // the file changed: keep what shows
            // The content moves into the main-queue block. show runs only if no later load or
            // empty reload has started since, so a result arriving late cannot replace newer
            // content.
            mainQueue().async([weak, generation, content = std::move(content)]() mutable {
                auto self = weak.lock();
                if (self && self->generation_ == generation) self->show(std::move(content));
            });
        });
}

void PreviewController::viewDidResize()
{
    if (state_ == State::Loading) { // a load for the size before: start it again for this one
        const PreviewContent::Request box = request();
        // An unchanged box, such as a change that rounds to the same device pixels, leaves the
        // running load alone.
        if (box.boxWidth != decodedWidth_ || box.boxHeight != decodedHeight_) startLoad(false);
        return;
    }
    if (state_ != State::Image || !reduced_) return;
    const PreviewContent::Request box = request();
    // Only growth past the decoded box in width or height decodes again. Decoded for 640 by 872, a
    // 1280 by 872 area reloads, while a 600 by 800 one does not.
    if (box.boxWidth <= decodedWidth_ && box.boxHeight <= decodedHeight_) return;
    // keepShown leaves state_ at Image and the spinner off, so the old picture stays until the new
    // one arrives.
    startLoad(true);
}

void PreviewController::removeContent()
{
    if (imageView_) imageView_->removeFromSuperview();
    if (textView_) textView_->removeFromSuperview();
    if (cardLabel_) cardLabel_->removeFromSuperview();
    imageView_.reset();
    textView_.reset();
    cardLabel_.reset();
}

void PreviewController::show(PreviewContent content)
{
    auto v = view();
    const Rect frame = contentFrame();
    spinner_->stopAnimating();
    // The previous view goes first, so only the new content's view remains in the hierarchy.
    removeContent();
    // Kept so viewDidResize knows whether a larger area could show more of the picture.
    reduced_ = content.reduced;
    switch (content.kind) {
    case PreviewContent::Kind::Image:
        state_ = State::Image;
        imageView_ = ImageView::create(frame);
        imageView_->setImage(Image::withBitmap(std::move(content.image)));
        imageView_->setContentMode(ContentMode::ScaleAspectFit);
        imageView_->setAutoresizingMask(Autoresizing::FlexibleSize);
        v->addSubview(imageView_);
        break;
    case PreviewContent::Kind::Text:
        state_ = State::Text;
        textView_ = TextView::create(frame);
        textView_->setEditable(false);
        textView_->setText(std::move(content.text));
        textView_->setAutoresizingMask(Autoresizing::FlexibleSize);
        v->addSubview(textView_);
        break;
    case PreviewContent::Kind::Card:
        state_ = State::Card;
        // A three-line label 120 high, centred vertically in the content area with 20 on each
        // side. Content at y 44 and 436 high puts it at y 44 + 218 - 60 = 202.
        cardLabel_ = Label::create({20, frame.y() + frame.height() / 2 - 60, frame.width() - 40, 120});
        cardLabel_->setNumberOfLines(3);
        cardLabel_->setTextAlignment(TextAlignment::Center);
        cardLabel_->setTextColor(Color::whiteColor());
        cardLabel_->setBackgroundColor(Color::clear());
        cardLabel_->setText(std::move(content.card));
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
