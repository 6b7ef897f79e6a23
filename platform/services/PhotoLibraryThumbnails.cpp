#include "platform/foundation/Dispatch.h"
#include "platform/graphics/Bitmap.h"
#include "platform/services/PhotoLibraryInternal.h"

#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace morvelt {

PhotoLibrary::ThumbnailQueue::ThumbnailQueue() : maxThreads_(std::clamp<size_t>(availableCores(), 1, 4)) {}

std::string PhotoLibrary::ThumbnailQueue::cacheKey(const PhotoAsset& asset)
{
    return asset.identity() + '\n' + std::to_string(asset.modificationTime()) + '\n' + std::to_string(asset.fileSize());
}

std::optional<std::shared_ptr<const Bitmap>> PhotoLibrary::ThumbnailQueue::cached(const std::string& key)
{
    auto found = cacheIndex_.find(key);
    if (found == cacheIndex_.end()) return std::nullopt;
    lru_.splice(lru_.begin(), lru_, found->second);
    return found->second->second;
}

uint64_t PhotoLibrary::ThumbnailQueue::request(const PhotoAssetRef& asset, ThumbnailBlock block)
{
    if (!asset) {
        block(nullptr);
        return 0;
    }
    if (auto hit = cached(cacheKey(*asset))) {
        block(*hit);
        return 0;
    }
    const uint64_t id = nextId_++;
    waiting_.emplace(id, std::move(block));
    std::lock_guard lock(mutex_);
    queue_.push_front({id, asset});
    // Workers are started as work comes and stay parked afterwards (the library lives for the run).
    if (threads_ < maxThreads_ && threads_ < queue_.size()) {
        ++threads_;
        std::thread([this] { work(); }).detach();
    } else {
        wake_.notify_one();
    }
    return id;
}

void PhotoLibrary::ThumbnailQueue::cancel(uint64_t id)
{
    if (waiting_.erase(id) == 0) return;
    std::lock_guard lock(mutex_);
    auto found = std::find_if(queue_.begin(), queue_.end(), [id](const Work& w) { return w.id == id; });
    if (found != queue_.end()) queue_.erase(found);
}

void PhotoLibrary::ThumbnailQueue::work()
{
    // Decodes run below the main thread's priority: on a busy machine they give way to its frames. The
    // worker starts at the niceness of the main thread that made it (the process may run under `nice`)
    // and goes further down from there, to the lowest priority at most.
    errno = 0;
    const int inherited = ::getpriority(PRIO_PROCESS, ::gettid());
    if (errno == 0) (void)::setpriority(PRIO_PROCESS, ::gettid(), std::min(inherited + decodeNicenessBelow, 19));
    for (;;) {
        Work next;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty() && !stopping_; });
            next = std::move(queue_.front());
            queue_.pop_front();
            ++busy_;
        }
        std::shared_ptr<const Bitmap> thumbnail = makeThumbnail(*next.asset);
        std::lock_guard lock(mutex_);
        --busy_;
        if (stopping_) {
            idle_.notify_all();
            continue; // parks for good: the run loop may be gone
        }
        mainQueue().async([this, id = next.id, key = cacheKey(*next.asset), thumbnail = std::move(thumbnail)] {
            deliver(id, key, thumbnail);
        });
    }
}

void PhotoLibrary::ThumbnailQueue::shutdown()
{
    std::unique_lock lock(mutex_);
    stopping_ = true;
    queue_.clear();
    idle_.wait(lock, [this] { return busy_ == 0; });
}

void PhotoLibrary::ThumbnailQueue::deliver(uint64_t id, const std::string& key, std::shared_ptr<const Bitmap> thumbnail)
{
    // A failed decode is cached too, so a bad file is not decoded again each time it scrolls by. When
    // a cancelled request's decode of the same picture came first, its copy is the one handed out, so
    // every caller and the cache share one bitmap.
    if (auto hit = cached(key)) {
        thumbnail = *hit;
    } else {
        lru_.emplace_front(key, thumbnail);
        cacheIndex_[key] = lru_.begin();
        if (lru_.size() > thumbnailCacheSize) {
            cacheIndex_.erase(lru_.back().first);
            lru_.pop_back();
        }
    }
    auto waiting = waiting_.find(id);
    if (waiting == waiting_.end()) return;
    ThumbnailBlock block = std::move(waiting->second);
    waiting_.erase(waiting);
    block(std::move(thumbnail));
}

} // namespace morvelt
