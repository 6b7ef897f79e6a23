/*
 * Watches the library folder with inotify while any watch() answer is alive, and turns each batch
 * of folder events into a noteChange call on the main run loop. The first watch opens the instance
 * and starts a reader thread. The last answer to go stops and joins that thread. An eventfd lets
 * stop wake the thread out of poll.
 */
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/PhotoLibraryFolder.h"
#include "platform/services/PhotoLibraryInternal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace morvelt {

namespace {

constexpr uint32_t folderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

PhotoLibrary::Watcher::~Watcher()
{
    stop();
}

std::shared_ptr<void> PhotoLibrary::Watcher::watch()
{
    // Only the first of overlapping watches starts anything; later ones just add to the count.
    if (watchers_++ == 0) start();
    // The answer's deleter ends this watch; the library outlives every answer.
    return std::shared_ptr<void>(this, [](void* self) {
        auto* watcher = static_cast<Watcher*>(self);
        if (--watcher->watchers_ == 0) watcher->stop();
    });
}

void PhotoLibrary::Watcher::shutdown()
{
    if (thread_.joinable()) stop();
}

void PhotoLibrary::Watcher::start()
{
    // Non-blocking, so the reader's drain loop ends when read has no more events instead of
    // blocking.
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ < 0) {
        Log::line("PhotoLibrary", "cannot watch the library folder");
        return;
    }
    watch_ = ::inotify_add_watch(inotify_, PhotoLibraryFolder::path().c_str(), folderEvents | IN_ONLYDIR);
    if (watch_ < 0) return; // no folder yet: our own saves still post their notice
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd_ < 0) return;
    thread_ = std::thread([this, inotifyFd = inotify_, stopFd = stopFd_] { run(inotifyFd, stopFd); });
}

void PhotoLibrary::Watcher::stop()
{
    if (thread_.joinable()) {
        // Writing to the eventfd makes it readable, which wakes poll in run so the thread returns
        // and join can finish.
        const uint64_t one = 1;
        (void)!::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (stopFd_ >= 0) ::close(stopFd_);
    stopFd_ = -1;
    // The instance goes with its watch: nothing is held while nobody watches.
    if (inotify_ >= 0) ::close(inotify_);
    inotify_ = -1;
    watch_ = -1;
}

void PhotoLibrary::Watcher::run(int inotifyFd, int stopFd)
{
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        size_t events = 0;
        for (ssize_t n; (n = ::read(inotifyFd, buffer, sizeof buffer)) > 0;) {
            // Each record is a fixed header followed by `len` name bytes, so stepping over both
            // counts one event per record.
            for (ssize_t at = 0; at < n; ++events)
                at += ssize_t(sizeof(inotify_event)) + reinterpret_cast<inotify_event*>(buffer + at)->len;
        }
        if (events) {
            eventsSeen_ += events;
            PhotoLibrary* library = &library_;
            // Only a count leaves this thread; noteChange runs on the main thread and folds a
            // burst into one notice.
            RunLoop::main().post([library] { library->noteChange(); });
        }
    }
}

} // namespace morvelt
