/*
 * Builds an XFolder screen on the given root folder and passes isMaster on to it.
 */
#include "browser/XFolderVC.h"

namespace morvelt {

std::shared_ptr<XFolderVC> XFolderVC::create(std::shared_ptr<FileObject> rootFolder, bool isMaster)
{
    auto controller = std::make_shared<XFolderVC>();
    controller->setRootFolder(std::move(rootFolder));
    controller->setIsMaster(isMaster);
    return controller;
}

} // namespace morvelt
