#pragma once

#include "platform/ui/AlertViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <memory>
#include <string>

namespace morvelt {

class BrowserFailureAlert;
class BrowserSignInFlow;
class BrowserSignInVC;
class Button;
class Label;
struct SignInOutcome;

class BrowserSignInVCDelegate {
public:
    // The sign-in ended: 0 signed in (the account is saved), 1 cancelled.
    virtual void browserSignInVCDidFinish(BrowserSignInVC& screen, int result) = 0;

protected:
    ~BrowserSignInVCDelegate() = default;
};

// The modal sign-in screen of the services that sign in through the system browser: a bar with the
// service's title and Cancel on the left, the text "Finish signing in in your web browser." and the
// button "Open Browser Again". Showing it begins an attempt and opens its page; a refused attempt shows
// "Error" / "Wrong username/password. Please try again.", any other failure its description, and the
// screen stays with that text: the button then begins a fresh attempt. When the system browser could not show the page,
// the text says so and an alert offers to try again (as the button does). The delegate is held weakly.
// Main thread only.
class BrowserSignInVC : public ViewController, public AlertViewDelegate {
public:
    static constexpr int signedIn = 0;
    static constexpr int cancelled = 1;

    static std::shared_ptr<BrowserSignInVC> create(std::string title, std::shared_ptr<BrowserSignInFlow> flow,
                                                   std::weak_ptr<BrowserSignInVCDelegate> delegate);
    ~BrowserSignInVC() override;

    // Cancel's action: abandons the attempt and reports `cancelled`.
    void cancel();
    // The button's action: opens the page of the attempt in progress again, or begins a new attempt.
    void openBrowserAgain();

    std::shared_ptr<Button> cancelButton() const { return cancelButton_; }
    std::shared_ptr<Button> openBrowserButton() const { return openButton_; }
    std::shared_ptr<Label> messageLabel() const { return messageLabel_; }
    bool attemptInProgress() const { return !pageURL_.empty(); }

    static constexpr double barHeight = 44;

    // ViewController
    void loadView() override;
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation) override { return true; }

private:
    BrowserSignInVC(std::string title, std::shared_ptr<BrowserSignInFlow> flow,
                    std::weak_ptr<BrowserSignInVCDelegate> delegate);
    void beginAttempt();
    // Opens the attempt's page; a browser that cannot show it is told for as long as it is this opening.
    void openPage();
    void browserFailed();
    void attemptEnded(const SignInOutcome& outcome);
    void report(int result);

    std::shared_ptr<BrowserSignInFlow> flow_;
    std::weak_ptr<BrowserSignInVCDelegate> delegate_;
    std::shared_ptr<Button> cancelButton_;
    std::shared_ptr<Button> openButton_;
    std::shared_ptr<Label> messageLabel_;
    std::shared_ptr<BrowserFailureAlert> browserFailure_; // while its alert may be answered
    std::string pageURL_; // of the attempt in progress
    uint64_t opening_ = 0; // the page's latest opening; a failure of an earlier one is not told
    bool started_ = false;
    bool reported_ = false;
};

} // namespace morvelt
