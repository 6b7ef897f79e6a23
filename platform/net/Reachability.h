#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace morvelt {

// Where the connection status comes from: the kernel's routes by default, a manual source in tests.
class ReachabilitySource {
public:
    virtual ~ReachabilitySource() = default;
    // 0 not reachable, 1 reachable over a local network, 2 only over mobile broadband. Any thread.
    virtual int status() = 0;

protected:
    // Implementations call this, from any thread, when the status may have changed; started monitors
    // then compare and post their change notice on the main thread.
    static void statusMayHaveChanged();
};

// A monitor of the internet connection. Main thread only.
class Reachability : public std::enable_shared_from_this<Reachability> {
public:
    enum Status { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

    // Posted on the main thread with the monitor as sender when its status changes after startNotifier.
    static constexpr const char* ChangedNotification = "kNetworkReachabilityChangedNotification";

    static std::shared_ptr<Reachability> reachabilityForInternetConnection();

    bool startNotifier();
    void stopNotifier();
    int currentReachabilityStatus() const;

    // Replaces the status source of every monitor (nullptr: the kernel's routes again).
    static void setSourceForTesting(std::shared_ptr<ReachabilitySource> source);

private:
    friend class ReachabilitySource;
    Reachability() = default;
    static void refreshStartedMonitors();

    bool started_ = false;
    int lastStatus_ = NotReachable;
};

// A source whose status is set by hand (tests; places without kernel routes).
class ManualReachabilitySource final : public ReachabilitySource {
public:
    explicit ManualReachabilitySource(int status) : status_(status) {}
    int status() override { return status_; }
    void setStatus(int status)
    {
        status_ = status;
        statusMayHaveChanged();
    }

private:
    std::atomic<int> status_;
};

} // namespace morvelt
