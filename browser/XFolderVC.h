#pragma once

#include "browser/FolderVC.h"

namespace morvelt {

// The XFolder's screen: a local folder browser of its own class, adding nothing.
class XFolderVC : public FolderVC {
public:
    static std::shared_ptr<XFolderVC> create(std::shared_ptr<FileObject> rootFolder, bool isMaster);
};

} // namespace morvelt
