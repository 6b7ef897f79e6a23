/*
 * Gives the server a fresh temporary root folder with a "served" folder inside it, and deletes
 * that root again.
 */
#include "tests/support/servers/WebDavTestServer.h"

#include "platform/foundation/FileManager.h"

#include <cstdlib>
#include <unistd.h>

namespace morvelt::testing {

bool WebDavTestServer::makeFolders(const char* prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; mkdtemp fills in the six X's of the buffer in
    // place.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    root_ = pattern;
    folder_ = root_ + "/served";
    return bool(FileManager::createFolder(folder_));
}

void WebDavTestServer::removeFolders()
{
    if (!root_.empty()) (void)FileManager::removeItem(root_);
}

} // namespace morvelt::testing
