/*
 * Registers observers as shared entries and delivers posted notices to them on the main thread.
 * observe() keeps one shared reference to a new Entry in entries_ and hands the other to a
 * NotificationToken. Resetting or destroying that token clears the entry's active flag and erases
 * it through remove(). post() called off the main thread re-posts itself onto the main run loop.
 * On the main thread it filters entries by name and sender into a snapshot, then calls each still
 * active handler in registration order.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/RunLoop.h"

#include <algorithm>

namespace morvelt {

// Shared by the center's list and one token. A delivery snapshot can keep a removed entry alive,
// so the active flag is what a post checks.
struct NotificationToken::Entry {
    NotificationCenter* center = nullptr;
    std::string name;
    const void* sender = nullptr;
    NotificationCenter::Handler handler;
    bool active = true;
};

NotificationToken& NotificationToken::operator=(NotificationToken&& other) noexcept
{
    if (this != &other) {
        // Ends this token's own observation before taking the other's, so the replaced entry stops
        // receiving notices.
        reset();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

void NotificationToken::reset()
{
    if (!entry_) return;
    // Moving out first leaves this token empty before removal, so a later reset() or the
    // destructor does nothing.
    auto entry = std::move(entry_);
    if (entry->active && entry->center) entry->center->remove(entry);
}

bool NotificationToken::active() const
{
    return entry_ && entry_->active;
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed, so tokens that outlive static teardown still find it.
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationToken NotificationCenter::observe(const std::string& name, const void* sender, Handler handler)
{
    auto entry = std::make_shared<NotificationToken::Entry>();
    entry->center = this;
    entry->name = name;
    entry->sender = sender;
    entry->handler = std::move(handler);
    entries_.push_back(entry);
    return NotificationToken(entry);
}

void NotificationCenter::remove(const std::shared_ptr<NotificationToken::Entry>& entry)
{
    entry->active = false;
    // Erases by pointer identity. A snapshot in a running post may still hold the entry, which is
    // why active is cleared first.
    std::erase(entries_, entry);
}

void NotificationCenter::post(const std::string& name, const void* sender, UserInfo userInfo)
{
    post(Notification{name, sender, std::move(userInfo)});
}

void NotificationCenter::post(Notification notification)
{
    if (!RunLoop::main().isMainThread()) {
        // The notice moves into a block that calls this overload again on the main thread, so the
        // center must outlive that block.
        RunLoop::main().post([this, n = std::move(notification)]() mutable { post(std::move(n)); });
        return;
    }
    // Deliver to a snapshot: entries stay alive for the post, and the active flag skips removed ones.
    std::vector<std::shared_ptr<NotificationToken::Entry>> targets;
    for (auto& e : entries_)
        if (e->name == notification.name && (!e->sender || e->sender == notification.sender)) targets.push_back(e);
    for (auto& e : targets) {
        if (!e->active) continue;
        auto handler = e->handler; // the observer may reset its token (and handler) while running
        handler(notification);
    }
}

size_t NotificationCenter::observerCount(const std::string& name) const
{
    // Counts every entry for the name, whatever sender it observes.
    return std::count_if(entries_.begin(), entries_.end(), [&](auto& e) { return e->name == name; });
}

} // namespace morvelt
