/*
 * Drives BrowserSignInVC against a StubFlow whose attempts the test ends by calling end. The
 * system-browser launcher is replaced by one that records each URL and succeeds or fails according
 * to browserStarts. The tests pin down these behaviours: showing begins one attempt; the button
 * reopens the same page while an attempt runs and begins a new one after a failure; Cancel and
 * success each reach the delegate once; a browser that fails to start is shown on a later run loop
 * turn.
 */
#include "cloud/common/BrowserSignInFlow.h"
#include "cloud/common/BrowserSignInVC.h"

#include "platform/foundation/RunLoop.h"
#include "platform/services/SystemBrowser.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <gtest/gtest.h>

using namespace morvelt;

namespace {

// A sign-in whose attempts the test ends by hand.
class StubFlow : public BrowserSignInFlow {
public:
    std::string begin(Done done) override
    {
        ++begun;
        done_ = std::move(done);
        // The page carries the attempt's number, so page1 and page2 tell a reopened page apart
        // from a new attempt.
        return "https://sign.in/page" + std::to_string(begun);
    }
    void abandon() override
    {
        ++abandoned;
        // Dropping done makes a later end do nothing for the abandoned attempt.
        done_ = nullptr;
    }
    void end(SignInOutcome outcome)
    {
        // exchange clears done_ before calling it, so only the first end of an attempt reports.
        if (auto done = std::exchange(done_, nullptr)) done(outcome);
    }
    int begun = 0, abandoned = 0;

private:
    Done done_;
};

class Delegate : public BrowserSignInVCDelegate {
public:
    void browserSignInVCDidFinish(BrowserSignInVC&, int result) override { results.push_back(result); }
    std::vector<int> results;
};

class BrowserSignInVCTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts with an empty main run loop, so nothing posted by an earlier test runs.
        RunLoop::main().resetForTesting();
        SystemBrowser::setLauncherForTesting([this](const std::vector<std::string>& argv) {
            // The URL is taken as the last argument given to the launcher.
            opened.push_back(argv.back());
            return browserStarts;
        });
        // Loads the view up front, so the label and button exist before viewDidAppear.
        screen->view();
    }
    void TearDown() override { SystemBrowser::setLauncherForTesting(nullptr); }

    std::shared_ptr<StubFlow> flow = std::make_shared<StubFlow>();
    std::shared_ptr<Delegate> delegate = std::make_shared<Delegate>();
    std::shared_ptr<BrowserSignInVC> screen = BrowserSignInVC::create("Box", flow, delegate);
    std::vector<std::string> opened;
    bool browserStarts = true;
};

TEST_F(BrowserSignInVCTest, ShowingBeginsOneAttemptAndTheButtonOpensItsPageAgain)
{
    EXPECT_EQ(screen->messageLabel()->text(), "Finish signing in in your web browser.");
    EXPECT_EQ(screen->openBrowserButton()->title(ControlState::Normal), "Open Browser Again");
    screen->viewDidAppear(false);
    screen->viewDidAppear(false);
    // The second viewDidAppear begins no new attempt.
    EXPECT_EQ(flow->begun, 1);
    screen->openBrowserAgain();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://sign.in/page1", "https://sign.in/page1"}));
    flow->end({SignInOutcome::Kind::SignedIn, {}});
    EXPECT_EQ(delegate->results, std::vector<int>{BrowserSignInVC::signedIn});
    // Cancel after success adds no second result.
    screen->cancel();
    EXPECT_EQ(delegate->results.size(), 1u) << "one report";
}

TEST_F(BrowserSignInVCTest, CancelAbandonsTheAttemptAndReportsOnce)
{
    screen->viewDidAppear(false);
    screen->cancel();
    screen->cancel();
    EXPECT_EQ(delegate->results, std::vector<int>{BrowserSignInVC::cancelled});
    // At least once: the test does not pin down how often the screen abandons.
    EXPECT_GE(flow->abandoned, 1);
    EXPECT_FALSE(screen->attemptInProgress());
}

TEST_F(BrowserSignInVCTest, AfterAFailureTheScreenStaysAndTheButtonBeginsAnew)
{
    screen->viewDidAppear(false);
    flow->end({SignInOutcome::Kind::Refused, {}});
    EXPECT_TRUE(delegate->results.empty()) << "the screen stays";
    EXPECT_EQ(screen->messageLabel()->text(), "Wrong username/password. Please try again.");
    EXPECT_FALSE(screen->attemptInProgress());
    // With no attempt running, the button begins a new one, page2, rather than reopening page1.
    screen->openBrowserAgain();
    EXPECT_EQ(flow->begun, 2);
    EXPECT_EQ(opened.back(), "https://sign.in/page2");
    EXPECT_EQ(screen->messageLabel()->text(), "Finish signing in in your web browser.");

    // An attempt that could not begin says why.
    flow->end({SignInOutcome::Kind::Failed, "Box is not set up on this installation."});
    EXPECT_EQ(screen->messageLabel()->text(), "Box is not set up on this installation.");
}

// A browser that cannot be started is said on the screen, and the button opens the same attempt's page
// again; the text comes back once it opens.
TEST_F(BrowserSignInVCTest, ABrowserThatCannotStartIsSaidAndTheButtonTriesAgain)
{
    browserStarts = false;
    screen->viewDidAppear(false);
    EXPECT_EQ(screen->messageLabel()->text(), "Finish signing in in your web browser.") << "said on a later turn";
    // The failure shows only once the posted work runs.
    RunLoop::main().drain();
    EXPECT_EQ(screen->messageLabel()->text(), "The web browser could not be started.");
    EXPECT_TRUE(screen->attemptInProgress()) << "the attempt waits for its return";

    browserStarts = true;
    // The attempt is still running, so the button reopens page1 and begins nothing.
    screen->openBrowserAgain();
    RunLoop::main().drain();
    EXPECT_EQ(screen->messageLabel()->text(), "Finish signing in in your web browser.");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://sign.in/page1", "https://sign.in/page1"}));
    EXPECT_EQ(flow->begun, 1);
    EXPECT_TRUE(delegate->results.empty());
}

} // namespace
