#pragma once

#include "cloud/webdav/DataURLConnectionDelegate.h"
#include "platform/net/XMLParserDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace morvelt {

class DataURLConnection;

// The Box account-information request of the 1.0 REST API, and the parse of its XML answer. A GET of
// `host` + "/api/1.0/rest?action=get_account_info&api_key=...&auth_token=..." with no other header
// and no body, on its own DataURLConnection; the status is not read. The URL carries the token, so it
// is never logged. The answer goes to a callback once. Main thread only.
class BoxAccountInfoRequest final : public std::enable_shared_from_this<BoxAccountInfoRequest>,
                                    private DataURLConnectionDelegate,
                                    private XMLParserDelegate {
public:
    struct Answer {
        bool received = false; // NO: the request failed or its answer did not parse
        std::optional<int64_t> spaceAmount; // "space_amount"; none when the answer has no number there
        std::optional<int64_t> spaceUsed; // "space_used"
    };
    using Callback = std::function<void(const Answer&)>;

    static std::string url(const std::string& host, const std::string& apiKey, const std::string& token);
    static void start(const std::string& host, const std::string& apiKey, const std::string& token, Callback callback);

    // Each value is read from its own element's whole text: the leading signed decimal number after
    // white space, 0 when there is none.
    static Answer parse(const std::string& data);
    static int64_t readNumber(const std::string& text);

private:
    explicit BoxAccountInfoRequest(Callback callback) : callback_(std::move(callback)) {}
    void finish(const Answer& answer);

    // DataURLConnectionDelegate
    void connectionDidReceiveResponse(DataURLConnection&, const URLResponse&) override;
    void connectionDidReceiveData(DataURLConnection&, std::string_view) override;
    void connectionDidFailWithError(DataURLConnection&, const NetError&) override;
    void connectionDidReceiveAuthenticationChallenge(DataURLConnection&, const AuthenticationChallenge&) override;
    void connectionDidFinishLoading(DataURLConnection&) override;

    // XMLParserDelegate
    void parserDidStartElement(XMLParser&, const std::string& name, const std::map<std::string, std::string>&) override;
    void parserDidEndElement(XMLParser&, const std::string& name) override;
    void parserFoundCharacters(XMLParser&, std::string_view text) override;

    Callback callback_;
    std::string currentXMLName_;
    std::string text_;
    Answer parsed_;
};

} // namespace morvelt
