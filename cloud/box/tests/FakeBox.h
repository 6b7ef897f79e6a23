#pragma once

#include "cloud/box/BoxRequests.h"
#include "tests/support/servers/ScriptedHttpsServer.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace morvelt::testing {

// A Box service for tests, over two HTTPS servers on 127.0.0.1: the API (2.0 calls, uploads, the token
// endpoint, the 1.0 account information) and the download host the content redirects to, which records
// the headers it was sent. Items live in memory under identifiers; "0" is the root folder.
//
// Tokens: the sign-in code `acceptedCode` gets the pair "A1"/"R1"; each refresh rotates the pair and
// refuses the old refresh token with `invalid_grant`. A call with any other bearer gets 401.
// Thread-safe (each connection is served on a thread of its own).
class FakeBox {
public:
    struct Item {
        std::string id, name, type, parent;
        std::string content;
        int versions = 1;
    };
    struct Fault {
        std::string method, pathPrefix;
        int status;
        std::string body;
    };

    FakeBox();

    BoxEndpoints endpoints() const;
    std::string apiHost() const { return api_.baseURL(); } // of the 1.0 account information
    static constexpr const char* apiKey = "0123456789abcdefghijklmnopqrstuv";
    static constexpr const char* clientSecret = "box-secret";
    static constexpr const char* acceptedCode = "good-code";
    static constexpr uint64_t minimumChunkedSize = 20000000;
    static constexpr uint64_t partSize = 8 * 1024 * 1024;

    // Items: made directly, read back.
    std::string add(const std::string& parent, const std::string& name, const std::string& type,
                    std::string content = {});
    std::optional<Item> item(const std::string& id) const;
    std::vector<Item> children(const std::string& parent) const;
    std::optional<Item> find(const std::string& parent, const std::string& name) const;

    // Answers the next request whose method and path start match with `status` and `body`.
    void failNext(Fault fault);
    // The download host's next answer promises the whole content but closes after `after` bytes.
    void cutNextDownload(size_t after);
    // Makes every issued access token invalid (the next call gets 401).
    void expireAccessTokens();
    // Space of the account information; a listing page's size.
    void setSpace(int64_t amount, int64_t used);
    void setPageSize(size_t size);

    // Issues a token pair as a completed sign-in would, for tests that start signed in.
    std::pair<std::string, std::string> issueTokens();
    std::string accessToken() const;
    std::string refreshToken() const;
    int refreshCount() const;
    std::vector<RecordedRequest> requests() const { return api_.requests(); }
    std::vector<RecordedRequest> downloadRequests() const { return download_.requests(); }

private:
    ScriptedReply answer(const RecordedRequest& request);
    ScriptedReply route(const RecordedRequest& request, const std::string& path,
                        const std::map<std::string, std::string>& query);
    ScriptedReply token(const RecordedRequest& request);
    ScriptedReply accountInfo(const std::map<std::string, std::string>& query);
    ScriptedReply upload(const RecordedRequest& request, const std::optional<std::string>& fileID);
    ScriptedReply uploadSession(const std::string& path, const RecordedRequest& request);
    ScriptedReply put(const std::string& id, const RecordedRequest& request);
    ScriptedReply copy(const std::string& id, const RecordedRequest& request);
    ScriptedReply listing(const std::string& id, const std::map<std::string, std::string>& query);
    bool nameTaken(const std::string& parent, const std::string& name, const std::string& except) const;
    bool isInside(const std::string& id, const std::string& folder) const;
    std::string itemJSON(const Item& item) const;
    std::string newID();

    struct Session {
        std::string parent, name, fileID;
        uint64_t size;
        std::map<uint64_t, std::string> parts;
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
    int nextID_ = 100;
    int64_t spaceAmount_ = 900, spaceUsed_ = 250;
    size_t pageSize_ = 1000;
    ScriptedHttpsServer download_;
    ScriptedHttpsServer api_;
};

} // namespace morvelt::testing
