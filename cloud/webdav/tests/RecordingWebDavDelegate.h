/*
 * Turns every WebDavClientDelegate callback into one text line appended to `reports`, so tests
 * compare plain strings instead of checking each callback. The last file list is also kept whole
 * in `entries` so tests can check fields such as isFolder. All errors go through one private
 * formatter that tells refused requests, WebDav statuses and other domains apart. Whether
 * authentication failures are taken is fixed at construction.
 */
#pragma once

#include "cloud/webdav/WebDavClient.h"

#include <algorithm>
#include <string>
#include <vector>

namespace morvelt::testing {

// Records each report of a WebDavClient as one short line: "list a|b/", "removed /x", "copied",
// "copy error 412", "downloaded /tmp/x", "auth error"... Listings are sorted so that lines do not
// depend on the server's order.
class RecordingWebDavDelegate : public WebDavClientDelegate {
public:
    // With false, authenticationError records nothing and returns false, and the failure then
    // arrives through the operation's own error callback, e.g. "remove error 401" in the rclone
    // tests.
    explicit RecordingWebDavDelegate(bool takesAuthenticationErrors = true) :
        takesAuthenticationErrors_(takesAuthenticationErrors)
    {
    }

    std::vector<std::string> reports;
    std::vector<WebDavEntry> entries;

    // Gives an empty string when nothing has been reported yet, so callers can compare against it
    // without checking the size first.
    std::string last() const { return reports.empty() ? std::string() : reports.back(); }

    void webDavClientDidFinishLoadingFileList(WebDavClient&, const std::vector<WebDavEntry>& list) override
    {
        // `entries` keeps the server's order; only the report line below is sorted.
        entries = list;
        std::vector<std::string> paths;
        for (auto& e : list) paths.push_back(e.path);
        std::sort(paths.begin(), paths.end());
        std::string text = "list";
        // A space goes before the first path and bars go between the rest, e.g. "list /a|/b/"; an
        // empty listing gives just "list".
        for (size_t i = 0; i < paths.size(); ++i) text += (i ? "|" : " ") + paths[i];
        reports.push_back(text);
    }
    void webDavClientLoadingFileListError(WebDavClient&, const NetError& e) override { error("list", e); }
    void webDavClientDidFinishRemoving(WebDavClient&, const std::string& path) override
    {
        reports.push_back("removed " + path);
    }
    void webDavClientRemovingError(WebDavClient&, const NetError& e) override { error("remove", e); }
    void didFinishCopying(WebDavClient&) override { reports.push_back("copied"); }
    void webDavClientCopyingError(WebDavClient&, const NetError& e) override { error("copy", e); }
    void didFinishMoving(WebDavClient&) override { reports.push_back("moved"); }
    void webDavClientMovingError(WebDavClient&, const NetError& e) override { error("move", e); }
    void didFinishCreatingFolder(WebDavClient&) override { reports.push_back("created"); }
    void webDavClientCreatingFolderError(WebDavClient&, const NetError& e) override { error("create", e); }
    void didFinishUploading(WebDavClient&) override { reports.push_back("uploaded"); }
    void webDavClientUploadingError(WebDavClient&, const NetError& e) override { error("upload", e); }
    void webDavClientDidFinishDownloading(WebDavClient&, const std::string& path) override
    {
        reports.push_back("downloaded " + path);
    }
    void webDavClientDownloadingError(WebDavClient&, const NetError& e) override { error("download", e); }
    bool authenticationError(WebDavClient&) override
    {
        if (takesAuthenticationErrors_) reports.push_back("auth error");
        return takesAuthenticationErrors_;
    }

private:
    // "copy error 412" for a status, "copy error refused" for a request refused before sending,
    // "copy error URLConnection 60" for the platform's failures.
    void error(const std::string& what, const NetError& e)
    {
        // The refused check comes first because InvalidPathCode is itself in the WebDav domain and
        // would otherwise print as a plain number.
        if (e.domain == "WebDav" && e.code == WebDavClient::InvalidPathCode) reports.push_back(what + " error refused");
        else if (e.domain == "WebDav") reports.push_back(what + " error " + std::to_string(e.code));
        else reports.push_back(what + " error " + e.domain + " " + std::to_string(e.code));
    }

    bool takesAuthenticationErrors_;
};

} // namespace morvelt::testing
