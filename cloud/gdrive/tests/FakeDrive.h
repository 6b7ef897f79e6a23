#pragma once

#include "cloud/gdrive/GoogleDriveRequests.h"
#include "tests/support/servers/ScriptedHttpsServer.h"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvelt::testing {

// A Google Drive (API v2) for tests on one HTTPS server on 127.0.0.1: the calls the service makes, the
// token endpoint (refresh; a refused refresh token gets `invalid_grant`), file content under
// "/content/<id>", and resumable sessions that answer 308 with the confirmed "Range". Items live in
// memory; "root" is the root folder. A call with another bearer gets 401 `authError`. Thread-safe.
class FakeDrive {
public:
    struct Item {
        std::string id, title, mimeType;
        std::vector<std::string> parents;
        std::string content;
        bool trashed = false;
        int revisions = 1;
        std::map<std::string, std::string> exportLinks; // type -> URL
    };
    struct Fault {
        std::string method, pathPrefix;
        int status;
        std::string body;
        int after = 0; // matching requests let through before this one fails
    };

    FakeDrive();

    GoogleDriveEndpoints endpoints() const;
    std::string baseURL() const { return server_.baseURL(); }
    static constexpr const char* clientID = "drive-client";
    static constexpr const char* clientSecret = "drive-secret";

    std::string add(const std::string& parent, const std::string& title, const std::string& mimeType,
                    std::string content = {}, bool trashed = false);
    void addParent(const std::string& id, const std::string& parent);
    void setExportLinks(const std::string& id, std::map<std::string, std::string> links);
    std::optional<Item> item(const std::string& id) const;
    std::vector<Item> children(const std::string& parent) const;

    void failNext(Fault fault);
    // The next content answer ("/content/<id>") promises the whole content but closes after `after` bytes.
    void cutNextDownload(size_t after);
    void expireAccessTokens();
    void setPageSize(size_t size);
    // A token pair as a completed sign-in would issue it.
    std::pair<std::string, std::string> issueTokens();
    // The sign-in code `acceptedCode` is exchanged only with the verifier of this challenge.
    static constexpr const char* acceptedCode = "drive-code";
    void expectChallenge(const std::string& challenge);
    int refreshCount() const;
    std::vector<RecordedRequest> requests() const { return server_.requests(); }

private:
    ScriptedReply answer(const RecordedRequest& request);
    ScriptedReply route(const RecordedRequest& request, const std::string& path,
                        const std::map<std::string, std::string>& query);
    ScriptedReply list(const std::map<std::string, std::string>& query);
    ScriptedReply session(const std::string& id, const RecordedRequest& request);
    std::string resource(const Item& item) const;
    std::string newID();

    struct Session {
        std::string title, parent, fileID;
        uint64_t size = 0;
        std::string received;
    };

    mutable std::mutex mutex_;
    std::map<std::string, Item> items_;
    std::map<std::string, Session> sessions_;
    std::vector<Fault> faults_;
    std::optional<size_t> cutNextDownload_;
    std::set<std::string> validAccess_;
    std::string refresh_;
    int tokenNumber_ = 0;
    int refreshes_ = 0;
    std::string expectedChallenge_;
    int nextID_ = 1;
    size_t pageSize_ = 1000;
    ScriptedHttpsServer server_;
};

} // namespace morvelt::testing
