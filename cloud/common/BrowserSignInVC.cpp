/*
 * Drives the browser sign-in screen. Showing it begins one attempt through the flow and opens its
 * page in the system browser. The attempt's end, a browser failure or Cancel then changes the text
 * or reports to the delegate. Callbacks hold the screen weakly, so a screen that is gone ignores
 * them; pageURL_ marks an attempt in progress, opening_ tells stale browser failures apart, and
 * reported_ lets the delegate hear at most once.
 */
#include "cloud/common/BrowserSignInVC.h"

#include "cloud/common/BrowserFailureAlert.h"
#include "cloud/common/BrowserSignInFlow.h"
#include "platform/foundation/Strings.h"
#include "platform/services/SheetTitleBar.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace morvelt {

std::shared_ptr<BrowserSignInVC> BrowserSignInVC::create(std::string title, std::shared_ptr<BrowserSignInFlow> flow,
                                                         std::weak_ptr<BrowserSignInVCDelegate> delegate)
{
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<BrowserSignInVC> screen(
        new BrowserSignInVC(std::move(title), std::move(flow), std::move(delegate)));
    return screen;
}

BrowserSignInVC::BrowserSignInVC(std::string title, std::shared_ptr<BrowserSignInFlow> flow,
                                 std::weak_ptr<BrowserSignInVCDelegate> delegate) :
    flow_(std::move(flow)),
    delegate_(std::move(delegate))
{
    setTitle(std::move(title));
}

BrowserSignInVC::~BrowserSignInVC()
{
    // Stops a live attempt when the screen goes, so the flow does not keep running for a screen
    // nobody shows.
    if (flow_) flow_->abandon();
}

void BrowserSignInVC::loadView()
{
    ViewController::loadView();
    auto root = view();
    const Size size = root->bounds().size;
    root->setBackgroundColor(Color::white(0.93));
    // The bar and button actions hold the screen weakly, so the views they belong to do not keep
    // their own controller alive.
    std::weak_ptr<BrowserSignInVC> weak = std::static_pointer_cast<BrowserSignInVC>(sharedController());

    auto bar = SheetTitleBar::create(size.width, barHeight, title(), [weak] {
        if (auto self = weak.lock()) self->cancel();
    });
    root->addSubview(bar.view);
    cancelButton_ = bar.cancelButton;

    // The text is at most 400 wide with at least 20 on each side; a width of 320 gives 280 at left
    // 20, and a width of 768 gives 400 at left 184.
    const double width = std::min(size.width - 40, 400.0);
    const double left = (size.width - width) / 2;
    messageLabel_ = Label::create({left, barHeight + 60, width, 60});
    messageLabel_->setBackgroundColor(Color::clear());
    messageLabel_->setFont(Font::systemFont(17));
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin);
    messageLabel_->setText(L("Finish signing in in your web browser."));
    root->addSubview(messageLabel_);

    openButton_ = Button::create(ButtonType::RoundedRect, {(size.width - 220) / 2, barHeight + 140, 220, 44});
    openButton_->setTitle(L("Open Browser Again"), ControlState::Normal);
    openButton_->setAutoresizingMask(Autoresizing::FlexibleLeftMargin | Autoresizing::FlexibleRightMargin);
    openButton_->addAction(
        [weak](Control&) {
            if (auto self = weak.lock()) self->openBrowserAgain();
        },
        ControlEvent::TouchUpInside);
    root->addSubview(openButton_);
}

void BrowserSignInVC::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // The screen may appear again after an alert or sheet over it; only the first appearance
    // begins an attempt.
    if (started_) return;
    started_ = true;
    beginAttempt();
}

void BrowserSignInVC::beginAttempt()
{
    // Nothing begins once the delegate has heard the end.
    if (!flow_ || reported_) return;
    std::weak_ptr<BrowserSignInVC> weak = std::static_pointer_cast<BrowserSignInVC>(sharedController());
    pageURL_ = flow_->begin([weak](const SignInOutcome& outcome) {
        if (auto self = weak.lock()) self->attemptEnded(outcome);
    });
    openPage();
}

void BrowserSignInVC::openPage()
{
    if (pageURL_.empty()) return;
    if (messageLabel_) messageLabel_->setText(L("Finish signing in in your web browser."));
    // Each opening takes a new number. When opening 1 fails after opening 2 has begun, its
    // callback sees 1 != 2 and says nothing. A failure is also ignored once the attempt has ended
    // or the end was reported.
    const uint64_t opening = ++opening_;
    std::weak_ptr<BrowserSignInVC> weak = std::static_pointer_cast<BrowserSignInVC>(sharedController());
    SystemBrowser::openURL(pageURL_, [weak, opening] {
        auto self = weak.lock();
        if (self && opening == self->opening_ && self->attemptInProgress() && !self->reported_) self->browserFailed();
    });
}

void BrowserSignInVC::browserFailed()
{
    if (messageLabel_) messageLabel_->setText(L("The web browser could not be started."));
    std::weak_ptr<BrowserSignInVC> weak = std::static_pointer_cast<BrowserSignInVC>(sharedController());
    // The alert holds its delegate weakly, so browserFailure_ keeps it while the alert can still
    // be answered.
    browserFailure_ = BrowserFailureAlert::show(title(), [weak] {
        if (auto self = weak.lock()) self->openBrowserAgain();
    });
}

void BrowserSignInVC::openBrowserAgain()
{
    if (attemptInProgress()) openPage();
    else beginAttempt();
}

void BrowserSignInVC::cancel()
{
    if (reported_) return;
    // Abandoning first means the flow's done never comes for this attempt, and clearing the page
    // makes the button begin afresh.
    if (flow_) flow_->abandon();
    pageURL_.clear();
    report(cancelled);
}

void BrowserSignInVC::attemptEnded(const SignInOutcome& outcome)
{
    // Cleared even after a report, so attemptInProgress is false from here and the button begins a
    // fresh attempt.
    pageURL_.clear();
    if (reported_) return;
    if (outcome.kind == SignInOutcome::Kind::SignedIn) return report(signedIn);
    const std::string message = outcome.kind == SignInOutcome::Kind::Refused
        ? L("Wrong username/password. Please try again.")
        : outcome.description;
    // The screen stays: its text says what went wrong rather than "Finish signing in" with nothing to finish.
    if (messageLabel_) messageLabel_->setText(message);
    // A plain alert with no delegate; OK only closes it.
    AlertView::create(L("Error"), message, std::weak_ptr<AlertViewDelegate>(), L("OK"))->show();
}

void BrowserSignInVC::report(int result)
{
    // Set before the delegate runs, so a cancel or attempt end that the delegate's work brings on
    // is ignored.
    reported_ = true;
    if (auto delegate = delegate_.lock()) delegate->browserSignInVCDidFinish(*this, result);
}

} // namespace morvelt
