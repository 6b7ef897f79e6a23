/*
 * Shows a local file in a preview controller that is built anew for each file. viewDidLoad
 * subscribes to the preview notice; fileDidSelect checks the notice's file record and hands its
 * absolute path to previewFile. previewFile swaps the old controller's view for a new one, which
 * reads the file back through this screen's data source methods. clean ends the subscription and
 * drops the controller and the file.
 */
#include "browser/PreviewVC.h"

#include "shell/Notifications.h"

#include "core/FileObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Strings.h"
#include "platform/services/PreviewController.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"

namespace morvelt {

std::shared_ptr<PreviewVC> PreviewVC::create()
{
    return std::make_shared<PreviewVC>();
}

PreviewVC::PreviewVC() : BasicVC(NavBarStyles::Label, false) {}

PreviewVC::~PreviewVC()
{
    clean();
}

void PreviewVC::viewDidLoad()
{
    // The iPhone panel is a bare view: neither the base's bars and borders nor the pane's look.
    if (Device::current().isPad()) {
        BasicVC::viewDidLoad();
        customizeInterface();
    } else {
        ViewController::viewDidLoad();
    }
    if (auto stack = navigationController()) stack->setNavigationBarHidden(true);
    // The observer captures a weak pointer, so the subscription does not keep the screen alive,
    // and a notice after its release is ignored.
    std::weak_ptr<PreviewVC> weak = std::static_pointer_cast<PreviewVC>(sharedController());
    fileObserver_ =
        NotificationCenter::defaultCenter().observe(PREVIEW_FILE_NOTIFICATION, [weak](const Notification& n) {
            if (auto self = weak.lock()) self->fileDidSelect(n);
        });
}

void PreviewVC::viewDidUnload()
{
    clean();
    BasicVC::viewDidUnload();
}

void PreviewVC::customizeInterface()
{
    setImageBorder(Image::named("folderBorder"));
    navBar_->setBackgroundImage(Image::named("navBarBG"));
    navBar_->setIconImage(Image::named("previewModeIcon"));
    navBar_->setViewModeButtonImage(Image::named("listBtnFolder"));
    navBar_->setLabelTextColor(Color::rgba(1, 0.5, 0)); // the platform's orange
    navBar_->setLabelText(L("Preview"));
}

void PreviewVC::clean()
{
    fileObserver_.reset();
    fileToPreview_.reset();
    previewer_.reset();
}

void PreviewVC::fileDidSelect(const Notification& notification)
{
    const auto* file = notification.userInfo.get<std::shared_ptr<FileObject>>(FILE_KEY);
    if (!file || !*file) {
        Log::line("PreviewVC", "A preview notice without a file record");
        return;
    }
    const auto& path = (*file)->path();
    // Only a non-empty path starting with '/' passes, e.g. "/var/a.pdf" but not "a.pdf".
    if (!path || path->empty() || path->front() != '/') {
        Log::line("PreviewVC", "A preview notice whose record has no absolute local path");
        return;
    }
    previewFile(*path);
}

void PreviewVC::previewFile(const std::string& path)
{
    // fileToPreview_ is set before the new controller exists, since it answers the data source's
    // single item at index 0.
    fileToPreview_ = URL::fileURL(path);
    // The old controller's view is taken off only when it was loaded.
    if (previewer_ && previewer_->isViewLoaded()) previewer_->view()->removeFromSuperview();
    previewer_.reset();

    auto previewer = PreviewController::create();
    previewer->setLoadLane(loadLane_);
    previewer->setDataSource(std::static_pointer_cast<PreviewVC>(sharedController()));
    previewer->setCurrentPreviewItemIndex(0);
    auto v = view();
    const Rect bounds = v->bounds();
    // With a bar at y 0 that is 44 high and a 20-point bottom border in a 480-point view, the
    // preview starts at y 44 and is 416 high.
    const double top = navBar_ ? navBar_->frame().y() + navBar_->frame().height() : 0;
    const double bottom = imgViewBottom_ ? imgViewBottom_->frame().height() : 0;
    auto previewView = previewer->view();
    previewView->setFrame({bounds.x(), top, bounds.width(), bounds.height() - top - bottom});
    previewView->setAutoresizingMask(Autoresizing::FlexibleSize);
    v->addSubview(previewView);
    previewer_ = std::move(previewer);
}

} // namespace morvelt
