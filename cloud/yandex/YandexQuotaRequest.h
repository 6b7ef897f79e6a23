#pragma once

#include "cloud/webdav/DataURLConnectionDelegate.h"
#include "platform/net/XMLParserDelegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace morvelt {

class DataURLConnection;

// The Yandex Disk quota request: a PROPFIND of depth 0 on the WebDAV endpoint asking for the free and
// the used bytes, on its own DataURLConnection, and the parse of its answer. The connection holds the
// request until it ends; the answer goes to a callback once. Main thread only.
class YandexQuotaRequest final : public std::enable_shared_from_this<YandexQuotaRequest>,
                                 private DataURLConnectionDelegate,
                                 private XMLParserDelegate {
public:
    struct Answer {
        enum class Outcome { Received, Failed, Unauthorized };
        Outcome outcome = Outcome::Failed;
        std::optional<int64_t> spaceAmount; // "quota-available-bytes": the free bytes; none when not sent
        std::optional<int64_t> spaceUsed; // "quota-used-bytes"
        int status = 0; // the HTTP status answered; 0 when no answer came
    };
    using Callback = std::function<void(const Answer&)>;

    // The request's body: exactly these 104 bytes, sent as this type.
    static constexpr const char* body =
        "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:quota-available-bytes/><D:quota-used-bytes/></D:prop></D:propfind>";
    static constexpr const char* bodyType = "application/xml; charset=utf-8";

    // Sends the request to `endpoint` with `authorization` as "Authorization" (none when empty).
    static void start(const std::string& endpoint, const std::string& authorization, Callback callback);

    // The value of a quota element: leading blanks skipped, an optional sign, the digits up to the
    // first other character; 0 without digits (or beyond the range of 64 bits).
    static int64_t readBytes(const std::string& text);
    // The answer parsed from a multistatus body; Failed when it does not parse.
    static Answer parse(const std::string& data);

private:
    explicit YandexQuotaRequest(Callback callback) : callback_(std::move(callback)) {}
    void finish(const Answer& answer);

    // DataURLConnectionDelegate
    void connectionDidReceiveResponse(DataURLConnection&, const URLResponse&) override;
    void connectionDidReceiveData(DataURLConnection&, std::string_view) override;
    void connectionDidFailWithError(DataURLConnection&, const NetError&) override;
    void connectionDidReceiveAuthenticationChallenge(DataURLConnection&, const AuthenticationChallenge&) override;
    void connectionDidFinishLoading(DataURLConnection&) override;

    // XMLParserDelegate: the text of each quota element, joined from its start to its end.
    void parserDidStartElement(XMLParser&, const std::string& name, const std::map<std::string, std::string>&) override;
    void parserDidEndElement(XMLParser&, const std::string& name) override;
    void parserFoundCharacters(XMLParser&, std::string_view text) override;

    Callback callback_;
    int status_ = 0;
    std::string currentXMLName_;
    std::string text_;
    Answer parsed_;
};

} // namespace morvelt
