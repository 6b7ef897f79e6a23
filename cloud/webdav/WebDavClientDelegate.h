#pragma once

#include "cloud/webdav/WebDavEntry.h"
#include "platform/net/NetError.h"

#include <string>
#include <vector>

namespace morvelt {

class WebDavClient;

// The reports of a WebDavClient, on the main thread. Every operation is optional: the default bodies
// report to nobody. Success reports carry no request identity beyond their arguments.
class WebDavClientDelegate {
public:
    virtual void webDavClientDidFinishLoadingFileList(WebDavClient&, const std::vector<WebDavEntry>&) {}
    virtual void webDavClientLoadingFileListError(WebDavClient&, const NetError&) {}
    virtual void webDavClientDidFinishRemoving(WebDavClient&, const std::string& /*remotePath*/) {}
    virtual void webDavClientRemovingError(WebDavClient&, const NetError&) {}
    virtual void didFinishCopying(WebDavClient&) {}
    virtual void webDavClientCopyingError(WebDavClient&, const NetError&) {}
    virtual void didFinishMoving(WebDavClient&) {}
    virtual void webDavClientMovingError(WebDavClient&, const NetError&) {}
    virtual void didFinishCreatingFolder(WebDavClient&) {}
    virtual void webDavClientCreatingFolderError(WebDavClient&, const NetError&) {}
    virtual void didFinishUploading(WebDavClient&) {}
    virtual void webDavClientUploadingError(WebDavClient&, const NetError&) {}
    virtual void webDavClientDidFinishDownloading(WebDavClient&, const std::string& /*localPath*/) {}
    virtual void webDavClientDownloadingError(WebDavClient&, const NetError&) {}
    // A server asked for credentials the client has not got (or refused them). Answers whether the
    // delegate took the report; the default does not, and the request's own failure operation is then
    // reported with the status error of the challenge (401).
    virtual bool authenticationError(WebDavClient&) { return false; }

protected:
    virtual ~WebDavClientDelegate() = default;
};

} // namespace morvelt
