#pragma once

#include "platform/foundation/Result.h"

#include <functional>
#include <string>

namespace morvelt {

class Container;
class Queue;

// Files dropped on the window arrive the way another application hands a document over: the platform
// copies the file (or folder) into the hand-over folder, Documents/"Inbox" of the container, under a
// name free there, and passes the copy's file URL to the application delegate's handleOpenURL. A
// handler set here replaces that step (tests, tools). Main thread only.
//
// The copy is complete or absent under its name: it is written under a hidden temporary name that a
// quit stops and removes and the next launch removes after a crash. What a link names is copied, never
// a link: a handed-over link brings the file or folder it names, and links inside a folder are left out.
class DocumentHandOver {
public:
    using Handler = std::function<void(const std::string& handedOverPath)>;
    using Completion = std::function<void(const Result<std::string>& copy)>;
    static void setHandler(Handler handler);
    static bool hasHandler();

    // The hand-over folder of `container`.
    static std::string inboxFolder(const Container& container);

    // Copies `path` into the hand-over folder on `worker` (a big folder must not stop the window), then,
    // back on the main thread, hands the copy over and calls `done` with the copy's path or the failure.
    // With neither a handler nor an application delegate nothing is copied.
    static void handOver(const std::string& path, const Container& container, Completion done = nullptr);
    static void handOver(const std::string& path, const Container& container, Completion done, Queue& worker);

private:
    // Any thread: copies `path` into `inbox` under the first free name and answers the copy's path.
    static Result<std::string> copyIntoInbox(const std::string& path, const std::string& inbox);
    // The item a hand-over of `path` copies: `path` itself, or the file or folder a link there names.
    static Result<std::string> itemNamedBy(const std::string& path);
    static Result<std::string> deliver(const std::string& copy);
};

} // namespace morvelt
