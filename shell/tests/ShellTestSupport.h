#pragma once

#include "shell/AppDelegate.h"
#include "shell/BasicVC.h"
#include "shell/ScreenFactory.h"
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
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvelt-shell-XXXXXX";
        if (::mkdtemp(pattern.data())) home_ = pattern;
        previous_ = Container::current();
        auto opened = Container::open(home_);
        if (opened) Container::setCurrent(*opened);
    }
    ~TempContainer()
    {
        Container::setCurrent(previous_);
        if (!home_.empty()) (void)FileManager::removeItem(home_);
    }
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

    int backClicks = 0;
    std::vector<Rect> iconClicks;
    std::vector<int> clickedTags;

private:
    std::string kind_;
};

// A screen that implements none of the bars' optional operations.
class PlainScreen : public BasicVC {
public:
    using BasicVC::BasicVC;
};

// The driver with an AppDelegate as the application's delegate, in a fresh container, and stand-in
// screens registered with the factory.
class ShellEnvironment {
public:
    explicit ShellEnvironment(DriverOptions options) : driver(options)
    {
        appDelegate = AppDelegate::create();
        Application::shared().setDelegate(appDelegate);
        appDelegate->setWindow(driver.windowPtr());
        ScreenFactory::setMaker(ScreenFactory::Kind::Home,
                                [] { return std::make_shared<StandInScreen>("home", NavBarStyles::Subtitled, false); });
        ScreenFactory::setMaker(ScreenFactory::Kind::Preview,
                                [] { return std::make_shared<StandInScreen>("preview", NavBarStyles::Label, false); });
        ScreenFactory::setMaker(ScreenFactory::Kind::Archive,
                                [] { return std::make_shared<StandInScreen>("archive", NavBarStyles::Label, false); });
    }
    ~ShellEnvironment() { ScreenFactory::reset(); }

    TempContainer container;
    Driver driver;
    std::shared_ptr<AppDelegate> appDelegate;
};

} // namespace morvelt::testing
