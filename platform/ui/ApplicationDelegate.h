#pragma once

#include "platform/foundation/UserInfo.h"

#include <string>

namespace morvelt {

class Application;

// The application's delegate (held weakly by the application; the program owns it). Every operation is
// optional; the defaults are what the platform does when the delegate does not implement one.
class ApplicationDelegate {
public:
    virtual bool applicationDidFinishLaunchingWithOptions(Application&, const UserInfo&) { return true; }
    // A URL handed over by another program (a sign-in return, a document). Not implemented: NO.
    virtual bool applicationHandleOpenURL(Application&, const std::string&) { return false; }
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    virtual void applicationDidReceiveMemoryWarning(Application&) {}

protected:
    ~ApplicationDelegate() = default;
};

} // namespace morvelt
