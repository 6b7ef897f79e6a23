/*
 * Builds the no-browser alert with the store's name in its message, and sends Try Again to the
 * retry callback.
 */
#include "cloud/common/BrowserFailureAlert.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/AlertView.h"

namespace morvelt {

std::shared_ptr<BrowserFailureAlert> BrowserFailureAlert::show(const std::string& store, std::function<void()> retry)
{
    // The constructor is private, so the shared pointer is made with new.
    std::shared_ptr<BrowserFailureAlert> answer(new BrowserFailureAlert(std::move(retry)));
    std::string message = L("Morvelt could not start a web browser to sign in to %@.");
    // Only the first "%@" is replaced; a translation without one shows its message unchanged.
    if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, store);
    answer->alert_ = AlertView::create(L("No Web Browser"), message, answer, L("Cancel"), {L("Try Again")});
    answer->alert_->show();
    return answer;
}

void BrowserFailureAlert::alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex)
{
    // Cancel and any other button do nothing more.
    if (buttonIndex != alert.firstOtherButtonIndex()) return;
    // The owner may drop this alert in `retry` (a new one for a new failure).
    auto retry = retry_;
    if (retry) retry();
}

} // namespace morvelt
