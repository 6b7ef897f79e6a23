/*
 * Keeps a process-wide list of live windows, sizes windows to the main screen in the status bar's
 * orientation, and places the root controller's view and presented views inside a window. A window
 * adds itself to the list in didInit, once it is owned by a shared_ptr. Root controllers get
 * appearance callbacks only while the window is shown, from makeKeyAndVisible or
 * setRootViewController. insertPresentationView keeps presented views stacked above the root view
 * and earlier presentations, and updateForInterfaceOrientation resizes the window and root view
 * after the orientation changes.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

#include <algorithm>

namespace morvelt {

namespace {
std::vector<std::weak_ptr<Window>>& windowRegistry()
{
    // Function-local static, so the list exists on first use; its references are weak, so the list
    // never keeps a window alive.
    static std::vector<std::weak_ptr<Window>> windows;
    return windows;
}
} // namespace

Window::Window(const Rect& frame) : View(frame), dispatcher_(*this)
{
    // Hidden until makeKeyAndVisible, which is where the root controller first gets its appearance
    // callbacks.
    setHidden(true);
}

Window::~Window() = default;

std::shared_ptr<Window> Window::create()
{
    Size size = Screen::mainScreen().sizeForOrientation(Application::shared().statusBarOrientation());
    return create(Rect{{0, 0}, size});
}

void Window::didInit()
{
    // shared_from_this needs an owning shared_ptr, which does not exist yet inside the
    // constructor, so registration happens here.
    View::didInit();
    auto& windows = windowRegistry();
    // Dropping dead entries first stops the list from growing with destroyed windows; appending
    // keeps it oldest first.
    std::erase_if(windows, [](auto& w) { return w.expired(); });
    windows.push_back(std::static_pointer_cast<Window>(shared_from_this()));
}

std::vector<std::shared_ptr<Window>> Window::allWindows()
{
    std::vector<std::shared_ptr<Window>> result;
    for (auto& w : windowRegistry())
        if (auto window = w.lock()) result.push_back(window);
    return result;
}

void Window::makeKeyWindow()
{
    Application::shared().setKeyWindow(std::static_pointer_cast<Window>(shared_from_this()));
}

bool Window::isKeyWindow() const
{
    return Application::shared().keyWindow().get() == this;
}

void Window::makeKeyAndVisible()
{
    makeKeyWindow();
    // Already shown: only key status changes, so the root is not sent a second will/did-appear
    // pair.
    if (!isHidden()) return;
    setHidden(false);
    if (auto root = rootViewController_) {
        root->viewWillAppear(false);
        root->viewDidAppear(false);
    }
}

Rect Window::contentFrame() const
{
    const double bar = Application::shared().statusBarHeight();
    Rect b = bounds();
    // The clamp keeps the height from going negative, e.g. a window 10 high under a 20-point bar
    // gets height 0, not -10; a 1024 x 768 window gives {0, 20, 1024, 748}.
    return {b.x(), b.y() + bar, b.width(), std::max(0.0, b.height() - bar)};
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    // Setting the current controller again is a no-op, so its view is neither moved nor appeared
    // twice.
    if (controller == rootViewController_) return;
    const bool visible = !isHidden();
    if (auto old = rootViewController_) {
        if (visible) old->viewWillDisappear(false);
        // The isViewLoaded check keeps view() from loading a view that was never shown just to
        // remove it.
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        if (visible) old->viewDidDisappear(false);
    }
    rootViewController_ = std::move(controller);
    if (!rootViewController_) return;
    auto view = rootViewController_->view();
    view->setFrame(contentFrame());
    view->setAutoresizingMask(Autoresizing::FlexibleSize);
    if (visible) rootViewController_->viewWillAppear(false);
    insertSubview(view, 0);
    if (visible) rootViewController_->viewDidAppear(false);
}

void Window::insertPresentationView(const std::shared_ptr<View>& view)
{
    // Forgets presentations whose view is gone or is no longer a direct subview of this window.
    std::erase_if(presentationViews_, [this](auto& w) {
        auto v = w.lock();
        return !v || v->superview().get() != this;
    });
    auto list = subviews();
    size_t index = 0;
    // The index ends one past the highest of the root view and live presentations, e.g. subviews
    // [root, overlay] give 1, so a sheet goes between them; with [root, sheet, overlay] the next
    // one gets 2. With none of them present it is 0.
    auto consider = [&](const std::shared_ptr<View>& v) {
        auto it = std::find(list.begin(), list.end(), v);
        if (it != list.end()) index = std::max(index, size_t(it - list.begin()) + 1);
    };
    if (rootViewController_ && rootViewController_->isViewLoaded()) consider(rootViewController_->view());
    for (auto& w : presentationViews_) consider(w.lock());
    insertSubview(view, index);
    presentationViews_.push_back(view);
}

void Window::updateForInterfaceOrientation()
{
    Size size = Screen::mainScreen().sizeForOrientation(Application::shared().statusBarOrientation());
    // The origin is kept and only the size changes.
    setFrame({frame().origin, size});
    if (rootViewController_ && rootViewController_->isViewLoaded())
        rootViewController_->view()->setFrame(contentFrame());
    layoutIfNeeded();
}

} // namespace morvelt
