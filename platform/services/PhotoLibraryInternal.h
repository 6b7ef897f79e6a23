#pragma once

#include "platform/services/PhotoLibrary.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace morvelt {

// Thumbnail decoding for the library: a few worker threads that take the newest request first, and an
// LRU cache keyed by identity, modification time and size. Requests, answers and the cache live on the
// main thread; the workers only see the work queue.
class PhotoLibrary::ThumbnailQueue {
public:
    ThumbnailQueue();
    uint64_t request(const PhotoAssetRef& asset, ThumbnailBlock block);
    void cancel(uint64_t id);
    size_t pending() const { return waiting_.size(); }
    // At exit: drops the waiting work and waits for the decodes under way; afterwards no worker posts to
    // the main run loop again (it is destroyed after this). Any thread.
    void shutdown();

private:
    struct Work {
        uint64_t id;
        PhotoAssetRef asset;
    };
    // How far below the main thread's priority (in niceness) the decoders work.
    static constexpr int decodeNicenessBelow = 10;
    static std::string cacheKey(const PhotoAsset& asset);
    void work();
    void deliver(uint64_t id, const std::string& key, std::shared_ptr<const Bitmap> thumbnail);
    std::optional<std::shared_ptr<const Bitmap>> cached(const std::string& key);

    // Main thread.
    uint64_t nextId_ = 1;
    std::unordered_map<uint64_t, ThumbnailBlock> waiting_;
    std::list<std::pair<std::string, std::shared_ptr<const Bitmap>>> lru_;
    std::unordered_map<std::string, decltype(lru_)::iterator> cacheIndex_;

    // Shared with the workers.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Work> queue_; // newest at the front
    size_t threads_ = 0;
    size_t busy_ = 0;
    bool stopping_ = false;
    size_t maxThreads_;
};

// The folder watch: an inotify instance, read by a thread, both only while someone watches; what it sees
// becomes one coalesced notice on the main thread.
class PhotoLibrary::Watcher {
public:
    explicit Watcher(PhotoLibrary& library) : library_(library) {}
    ~Watcher();
    std::shared_ptr<void> watch();
    // Ends the watch thread, if any (at exit).
    void shutdown();
    size_t eventsSeen() const { return eventsSeen_; }

private:
    void start();
    void stop();
    void run(int inotifyFd, int stopFd);

    PhotoLibrary& library_;
    size_t watchers_ = 0;
    int inotify_ = -1;
    int watch_ = -1;
    int stopFd_ = -1;
    std::thread thread_;
    std::atomic<size_t> eventsSeen_{0};
};

} // namespace morvelt
