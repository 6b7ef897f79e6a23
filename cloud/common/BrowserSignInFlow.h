#pragma once

#include "platform/foundation/Strings.h"

#include <functional>
#include <optional>
#include <string>

namespace morvelt {

// How one attempt at a browser sign-in ended.
struct SignInOutcome {
    enum class Kind { SignedIn, Refused, Failed };
    Kind kind = Kind::Failed;
    std::string description; // Failed: what went wrong, shown to the user (never a secret)
};

// The outcome of an attempt whose loopback listener ended without a return: the attempt lasted too long
// (`timedOut`), or the listener could not take its port.
inline SignInOutcome loopbackEndedWithoutReturn(bool timedOut)
{
    return {SignInOutcome::Kind::Failed,
            timedOut ? L("The sign-in took too long. Please try again.")
                     : L("The sign-in cannot wait for its return: its port is in use.")};
}

// One service's browser sign-in, driven by BrowserSignInVC: an attempt opens a page in the system
// browser and ends once, on the main queue. Main thread only.
class BrowserSignInFlow {
public:
    virtual ~BrowserSignInFlow() = default;
    using Done = std::function<void(const SignInOutcome&)>;

    // Begins an attempt and answers the page to open; `done` runs once when it ends, also when it could
    // not begin (then on a later turn of the run loop).
    virtual std::string begin(Done done) = 0;
    // Abandons the attempt in progress, if any; its `done` is not called.
    virtual void abandon() = 0;
};

} // namespace morvelt
