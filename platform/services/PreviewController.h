#pragma once

#include "platform/services/PreviewContent.h"
#include "platform/services/PreviewControllerDataSource.h"
#include "platform/ui/ViewController.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace morvelt {

class ActivityIndicatorView;
class PreviewLoadLane;
class Button;
class ImageView;
class Label;
class TextView;

// The platform's preview of one local file: the picture (aspect fit), the text in a read-only text view,
// or a plain card with the name, the type and the size (see PreviewContent for what is read and how).
//
// When the view loads, and on `reloadData`, the controller asks its data source (held weakly) for the
// number of items and the URL of the current one; none, or no items, shows nothing (state None). The
// file is read on the global queue behind a spinner (state Loading) and shown on the main queue. Loads
// go through a PreviewLoadLane (the controller's own, or one its pane shares among the controllers it
// shows one after the other): a later load cancels the earlier one and starts once that has let go, so
// at most one decode of the pane is in memory; a controller that goes cancels its load. A picture is
// decoded for the content area in device pixels; when the area grows beyond what a reduced picture was
// decoded for, the picture is decoded again for the new size (the old one shows meanwhile). What is
// shown stays as it is when the file later changes or goes.
//
// `createForFile` makes a preview of one file that keeps its own data source and shows a bar on top with
// the name and a "Done" button that dismisses it (for presenting it modally). Main thread only.
class PreviewController : public ViewController {
public:
    static std::shared_ptr<PreviewController> create();
    static std::shared_ptr<PreviewController> createForFile(const std::string& path);
    ~PreviewController() override;

    void setDataSource(std::weak_ptr<PreviewControllerDataSource> dataSource) { dataSource_ = std::move(dataSource); }
    int currentPreviewItemIndex() const { return currentIndex_; }
    void setCurrentPreviewItemIndex(int index);
    // Asks the data source again and shows the current item (nothing until the view is loaded).
    void reloadData();
    // The lane the loads go through; set before the view loads to share one among controllers.
    void setLoadLane(std::shared_ptr<PreviewLoadLane> lane) { lane_ = std::move(lane); }
    const std::shared_ptr<PreviewLoadLane>& loadLane() const { return lane_; }

    enum class State { None, Loading, Image, Text, Card };
    State state() const { return state_; }
    // The local path of the item asked for last; empty when there is none.
    const std::string& path() const { return path_; }

    static constexpr double barHeight = 44;

    // The views, for tests (none while they do not show).
    std::shared_ptr<ImageView> imageView() const { return imageView_; }
    std::shared_ptr<TextView> textView() const { return textView_; }
    std::shared_ptr<Label> cardLabel() const { return cardLabel_; }
    std::shared_ptr<ActivityIndicatorView> spinner() const { return spinner_; }
    std::shared_ptr<Button> doneButton() const { return doneButton_; }

    // "12 bytes", "1.5 KB", "3.2 MB", "1.1 GB".
    static std::string sizeText(uint64_t size);

    // ViewController
    void loadView() override;
    void viewDidLoad() override;

private:
    PreviewController() = default;
    Rect contentFrame();
    void removeContent();
    void startLoad(bool keepShown);
    void show(PreviewContent content);
    void viewDidResize();
    PreviewContent::Request request(); // the content area in device pixels
    void done(Button&);

    std::weak_ptr<PreviewControllerDataSource> dataSource_;
    std::shared_ptr<PreviewControllerDataSource> ownDataSource_; // createForFile's
    bool showsDoneBar_ = false; // createForFile's
    int currentIndex_ = 0;
    State state_ = State::None;
    std::string path_;
    uint64_t generation_ = 0; // of the last load started; older loads are dropped
    std::shared_ptr<PreviewLoadLane> lane_;
    std::shared_ptr<std::atomic<bool>> loadCancelled_; // the running load's
    bool reduced_ = false; // the picture shown was decoded smaller than it is
    int64_t decodedWidth_ = 0, decodedHeight_ = 0; // the box of the last load started
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<TextView> textView_;
    std::shared_ptr<Label> cardLabel_;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    std::shared_ptr<Button> doneButton_;
};

} // namespace morvelt
