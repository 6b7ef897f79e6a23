/*
 * Shared fixtures for the shell tests: a throwaway application container, screens that record what
 * the bars and the appearance machinery call on them, a screen maker that logs its requests, and
 * an environment that ties these to the test driver. ShellEnvironment builds them in a fixed
 * order: the temporary container first, then the driver, then the maker. The maker goes into an
 * AppDelegate, which is set as the application's delegate and then given the driver's window.
 * Tests read the recorded public fields afterwards to check which callbacks fired and in what
 * order.
 */
#pragma once

#include "shell/AppDelegate.h"
#include "shell/BasicVC.h"
#include "shell/ScreenMaker.h"
#include "shell/TQRSplitViewController.h"

#include "platform/foundation/Container.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"
#include "tests/support/screens/ScreenTestSupport.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace morvelt::testing {

// A fresh application container under $TMPDIR, made current for the test and removed afterwards.
class TempContainer {
public:
    TempContainer()
    {
        // An unset or empty TMPDIR falls back to /tmp.
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvelt-shell-XXXXXX";
        // mkdtemp replaces the six X's in place and creates the directory; if it fails, home_
        // stays empty and the destructor removes nothing.
        if (::mkdtemp(pattern.data())) home_ = pattern;
        // Captured before the new container is made current, so the destructor can put it back.
        previous_ = Container::current();
        auto opened = Container::open(home_);
        if (opened) Container::setCurrent(*opened);
    }
    ~TempContainer()
    {
        // Restores the container that was current at construction, then deletes the directory; the
        // removal's result is ignored.
        Container::setCurrent(previous_);
        if (!home_.empty()) (void)FileManager::removeItem(home_);
    }
    // Copying is deleted so that no two objects restore the old container or delete the same
    // directory.
    TempContainer(const TempContainer&) = delete;
    TempContainer& operator=(const TempContainer&) = delete;

    const std::string& home() const { return home_; }

private:
    std::string home_;
    std::shared_ptr<const Container> previous_;
};

// A screen of a given kind, as the later screens will be: the base screen with its style and tool bar.
class StandInScreen : public BasicVC {
public:
    StandInScreen(std::string kind, NavBarStyle style, bool toolbar) : BasicVC(style, toolbar), kind_(std::move(kind))
    {
    }
    const std::string& kind() const { return kind_; }

    // NavBarDelegate
    void backButtonClick() override { ++backClicks; }
    void clickedNavBarIcon(const Rect& frame) override { iconClicks.push_back(frame); }
    // ToolBarBtnDelegate
    void clickedBtn(int tag) override { clickedTags.push_back(tag); }

    // Appearance, recorded as "will-appear did-appear will-disappear ...".
    void viewWillAppear(bool animated) override
    {
        // The base class runs first, so each call is recorded only after BasicVC has handled it.
        BasicVC::viewWillAppear(animated);
        record("will-appear");
    }
    void viewDidAppear(bool animated) override
    {
        BasicVC::viewDidAppear(animated);
        record("did-appear");
    }
    void viewWillDisappear(bool animated) override
    {
        BasicVC::viewWillDisappear(animated);
        record("will-disappear");
    }
    void viewDidDisappear(bool animated) override
    {
        BasicVC::viewDidDisappear(animated);
        record("did-disappear");
    }

    int backClicks = 0;
    std::string appearances;
    std::vector<Rect> iconClicks;
    std::vector<int> clickedTags;

private:
    // Joins calls with single spaces and no leading space: after two calls the string reads
    // "will-appear did-appear".
    void record(const char* call) { appearances += (appearances.empty() ? "" : " ") + std::string(call); }

    std::string kind_;
};

// A screen that implements none of the bars' optional operations.
class PlainScreen : public BasicVC {
public:
    using BasicVC::BasicVC;
};

// Makes stand-in screens and records what it was asked for; `makesNothing` makes it answer none.
class StandInMaker : public ScreenMaker {
public:
    std::shared_ptr<BasicVC> home(bool master) override
    {
        calls.push_back(std::string("home ") + (master ? "master" : "detail"));
        return make("home", NavBarStyles::Subtitled);
    }
    std::shared_ptr<BasicVC> browser(FileSourceKind kind, std::shared_ptr<FileObject> root) override
    {
        // The source kind is logged as its integer value, and the root is kept in roots for later
        // checks.
        calls.push_back("browser " + std::to_string(int(kind)));
        roots.push_back(std::move(root));
        return make("browser", NavBarStyles::BackButton);
    }
    std::shared_ptr<BasicVC> preview() override
    {
        calls.push_back("preview");
        return make("preview", NavBarStyles::Label);
    }
    std::shared_ptr<BasicVC> archiveDropZone() override
    {
        calls.push_back("archive");
        return make("archive", NavBarStyles::Label);
    }
    bool handleSignInURL(const URL&) override
    {
        calls.push_back("sign-in");
        return takesSignIns;
    }

    bool makesNothing = false;
    bool takesSignIns = false;
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<FileObject>> roots;

private:
    std::shared_ptr<BasicVC> make(const std::string& kind, NavBarStyle style)
    {
        // With makesNothing set, every screen-making method returns null but still logs its call;
        // handleSignInURL answers takesSignIns either way.
        if (makesNothing) return nullptr;
        return std::make_shared<StandInScreen>(kind, style, false);
    }
};

// The driver with an AppDelegate as the application's delegate, in a fresh container, with a maker of
// stand-in screens.
class ShellEnvironment {
public:
    // Members are built in declaration order, so the temporary container is already current when
    // the driver and the delegate are created, and it is destroyed last, after them.
    explicit ShellEnvironment(DriverOptions options) : driver(options)
    {
        maker = std::make_shared<StandInMaker>();
        appDelegate = AppDelegate::create(maker);
        Application::shared().setDelegate(appDelegate);
        // The delegate gets the driver's window only after it is installed as the application's
        // delegate.
        appDelegate->setWindow(driver.windowPtr());
    }

    TempContainer container;
    Driver driver;
    std::shared_ptr<StandInMaker> maker;
    std::shared_ptr<AppDelegate> appDelegate;
};

} // namespace morvelt::testing
