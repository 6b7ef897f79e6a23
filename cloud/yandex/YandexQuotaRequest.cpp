/*
 * Sends the quota PROPFIND and turns its answer into an Answer for a callback that runs once.
 * start builds the request and makes an instance that the connection holds as its delegate. Each
 * response resets the body buffer and records the status, data is appended, and the end maps 401
 * to Unauthorized, 207 to a parse and any other status to Failed. A challenge or a connection
 * error also ends it. parse drives an XMLParser with a throwaway instance whose parsed_ collects
 * the two quota values.
 */
#include "cloud/yandex/YandexQuotaRequest.h"

#include "cloud/webdav/DataURLConnection.h"
#include "platform/net/XMLParser.h"

#include <cctype>
#include <limits>

namespace morvelt {

namespace {

constexpr int multiStatus = 207;
constexpr int unauthorized = 401;

// The element name in lower case, only the part after its last ":".
std::string keyOf(const std::string& name)
{
    // For example, "D:Quota-Used-Bytes" gives "quota-used-bytes", and a name without ":" is kept
    // whole.
    std::string key = name.substr(name.find_last_of(':') == std::string::npos ? 0 : name.find_last_of(':') + 1);
    for (auto& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

} // namespace

void YandexQuotaRequest::start(const std::string& endpoint, const std::string& authorization, Callback callback)
{
    URLRequest request(endpoint);
    request.setMethod("PROPFIND");
    request.setValue("0", "Depth");
    if (!authorization.empty()) request.setValue(authorization, "Authorization");
    request.setValue(bodyType, "Content-Type");
    request.setBody(body);
    // The constructor is private, so instances come only from here and from parse. The aliasing
    // pointer passed below shares ownership with this one while pointing at the private delegate
    // base.
    auto quota = std::shared_ptr<YandexQuotaRequest>(new YandexQuotaRequest(std::move(callback)));
    // The running connection holds the request (its delegate) until it ends.
    (void)DataURLConnection::create(
        std::move(request),
        std::shared_ptr<DataURLConnectionDelegate>(quota, static_cast<DataURLConnectionDelegate*>(quota.get())));
}

int64_t YandexQuotaRequest::readBytes(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const int digit = text[at] - '0';
        // Stops before value * 10 + digit would pass the int64 maximum: "9223372036854775808"
        // returns 0 at its last digit.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

YandexQuotaRequest::Answer YandexQuotaRequest::parse(const std::string& data)
{
    YandexQuotaRequest parsing(nullptr);
    XMLParser parser(data);
    parser.setDelegate(&parsing);
    // A body that does not parse gives the default Answer, which is Failed; the caller then adds
    // the status.
    if (!parser.parse()) return {};
    parsing.parsed_.outcome = Answer::Outcome::Received;
    return parsing.parsed_;
}

void YandexQuotaRequest::finish(const Answer& answer)
{
    // Exchanging the callback out makes any later finish do nothing, such as an error arriving
    // after a challenge was cancelled.
    if (auto callback = std::exchange(callback_, nullptr)) callback(answer);
}

void YandexQuotaRequest::connectionDidReceiveResponse(DataURLConnection& connection, const URLResponse& response)
{
    status_ = response.statusCode;
    // Each response starts the buffer empty, so only the last response's body is parsed.
    connection.setData({});
}

void YandexQuotaRequest::connectionDidReceiveData(DataURLConnection& connection, std::string_view data)
{
    connection.data().append(data);
}

void YandexQuotaRequest::connectionDidFailWithError(DataURLConnection&, const NetError&)
{
    finish({});
}

void YandexQuotaRequest::connectionDidReceiveAuthenticationChallenge(DataURLConnection& connection,
                                                                     const AuthenticationChallenge&)
{
    connection.cancel();
    finish(Answer{Answer::Outcome::Unauthorized, std::nullopt, std::nullopt, unauthorized});
}

void YandexQuotaRequest::connectionDidFinishLoading(DataURLConnection& connection)
{
    Answer answer;
    // Any other status, even 200 with a good body, stays Failed. The status is kept in every case
    // and is 0 when no response came.
    if (status_ == unauthorized) answer.outcome = Answer::Outcome::Unauthorized;
    else if (status_ == multiStatus) answer = parse(connection.data());
    answer.status = status_;
    finish(answer);
}

void YandexQuotaRequest::parserDidStartElement(XMLParser&, const std::string& name,
                                               const std::map<std::string, std::string>&)
{
    currentXMLName_ = keyOf(name);
    text_.clear();
}

void YandexQuotaRequest::parserDidEndElement(XMLParser&, const std::string& name)
{
    const std::string key = keyOf(name);
    // An element without a number (an empty one in a "404 Not Found" propstat) reports nothing.
    const bool number = text_.find_first_of("0123456789") != std::string::npos;
    if (key == "quota-available-bytes" && number) parsed_.spaceAmount = readBytes(text_);
    else if (key == "quota-used-bytes" && number) parsed_.spaceUsed = readBytes(text_);
    currentXMLName_.clear();
    text_.clear();
}

void YandexQuotaRequest::parserFoundCharacters(XMLParser&, std::string_view text)
{
    // Text is kept only inside the two quota elements, and any end tag clears the name, so text
    // from other elements never joins.
    if (currentXMLName_ == "quota-available-bytes" || currentXMLName_ == "quota-used-bytes") text_.append(text);
}

} // namespace morvelt
