#pragma once

#include "platform/ui/AlertViewDelegate.h"

#include <functional>
#include <memory>
#include <string>

namespace morvelt {

class AlertView;

// Tells the user that the system browser could not show a store's sign-in page: "Morvelt could not
// start a web browser to sign in to <store>.", with Cancel and "Try Again", which runs `retry`. The
// alert holds this weakly: its owner keeps it while the alert is up. Main thread only.
class BrowserFailureAlert final : public AlertViewDelegate {
public:
    static std::shared_ptr<BrowserFailureAlert> show(const std::string& store, std::function<void()> retry);

    const std::shared_ptr<AlertView>& alert() const { return alert_; }

    // AlertViewDelegate
    void alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) override;

private:
    explicit BrowserFailureAlert(std::function<void()> retry) : retry_(std::move(retry)) {}

    std::function<void()> retry_;
    std::shared_ptr<AlertView> alert_;
};

} // namespace morvelt
