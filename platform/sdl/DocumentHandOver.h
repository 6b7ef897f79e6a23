#pragma once

#include "platform/foundation/Result.h"

#include <functional>
#include <string>

namespace morvelt {

class Container;

// Files dropped on the window arrive the way another application hands a document over: the platform
// copies the file (or folder) into the hand-over folder, Documents/"Inbox" of the container, under a
// name free there, and passes the copy's file URL to the application delegate's handleOpenURL. A
// handler set here replaces that step (tests, tools). Main thread only.
class DocumentHandOver {
public:
    using Handler = std::function<void(const std::string& handedOverPath)>;
    static void setHandler(Handler handler);
    static bool hasHandler();

    // The hand-over folder of `container`.
    static std::string inboxFolder(const Container& container);

    // Copies `path` into the hand-over folder and hands the copy over. With neither a handler nor an
    // application delegate nothing is copied. Answers the copy's path.
    static Result<std::string> handOver(const std::string& path, const Container& container);
};

} // namespace morvelt
