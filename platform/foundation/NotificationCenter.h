#pragma once

#include "platform/foundation/UserInfo.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morvelt {

// One posted notice. `sender` is an identity only (compared, never dereferenced).
struct Notification {
    std::string name;
    const void* sender = nullptr;
    UserInfo userInfo;
};

class NotificationCenter;

// Keeps one observation alive; destroying or resetting it stops delivery, also in the middle of a post.
class [[nodiscard]] NotificationToken {
public:
    NotificationToken() = default;
    NotificationToken(NotificationToken&&) noexcept = default;
    NotificationToken& operator=(NotificationToken&& other) noexcept;
    NotificationToken(const NotificationToken&) = delete;
    NotificationToken& operator=(const NotificationToken&) = delete;
    ~NotificationToken() { reset(); }

    void reset();
    bool active() const;

private:
    friend class NotificationCenter;
    struct Entry;
    explicit NotificationToken(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
};

// In-process notices, delivered synchronously on the main thread in the order observers registered.
// A post from another thread is handed to the main run loop. Observers may remove themselves or
// others while a notice is delivered: removed observers are not called afterwards.
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    using Handler = std::function<void(const Notification&)>;
    // Observes `name` from `sender` (nullptr: from anyone).
    NotificationToken observe(const std::string& name, const void* sender, Handler handler);
    NotificationToken observe(const std::string& name, Handler handler)
    {
        return observe(name, nullptr, std::move(handler));
    }

    void post(const std::string& name, const void* sender = nullptr, UserInfo userInfo = {});
    void post(Notification notification);

    size_t observerCount(const std::string& name) const;

private:
    friend class NotificationToken;
    void remove(const std::shared_ptr<NotificationToken::Entry>& entry);
    std::vector<std::shared_ptr<NotificationToken::Entry>> entries_;
};

} // namespace morvelt
