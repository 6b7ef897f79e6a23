/*
 * Fetches Box 1.0 account information and reads the two storage amounts from its XML. start hands
 * the request to a DataURLConnection as delegate, which keeps it alive; on a finished load parse
 * runs a fresh instance through XMLParser, whose element callbacks fill parsed_. Every ending goes
 * through finish, which calls the callback at most once.
 */
#include "cloud/box/BoxAccountInfoRequest.h"

#include "cloud/webdav/DataURLConnection.h"
#include "platform/foundation/URL.h"
#include "platform/net/XMLParser.h"

#include <cctype>
#include <charconv>

namespace morvelt {

namespace {

std::string lowercased(std::string text)
{
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string BoxAccountInfoRequest::url(const std::string& host, const std::string& apiKey, const std::string& token)
{
    // Escaping keeps an '&' or '=' in the key or token from splitting the query.
    return host + "/api/1.0/rest?action=get_account_info&api_key=" + URL::percentEscape(apiKey) +
        "&auth_token=" + URL::percentEscape(token);
}

void BoxAccountInfoRequest::start(const std::string& host, const std::string& apiKey, const std::string& token,
                                  Callback callback)
{
    // Built with new because the constructor is private; the aliasing pointer below shares this
    // ownership while pointing at the delegate base.
    auto request = std::shared_ptr<BoxAccountInfoRequest>(new BoxAccountInfoRequest(std::move(callback)));
    // The running connection holds the request (its delegate) until it ends.
    (void)DataURLConnection::create(
        URLRequest(url(host, apiKey, token)),
        std::shared_ptr<DataURLConnectionDelegate>(request, static_cast<DataURLConnectionDelegate*>(request.get())));
}

int64_t BoxAccountInfoRequest::readNumber(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    // from_chars takes a leading '-' but not '+', so a plus is skipped: " +42" reads 42, " -5"
    // reads -5, "12abc" reads 12, "abc" reads 0.
    if (at < text.size() && text[at] == '+') ++at;
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

BoxAccountInfoRequest::Answer BoxAccountInfoRequest::parse(const std::string& data)
{
    // This callback-less instance only collects values; received is set after a full parse, so a
    // malformed body answers received NO with no values.
    BoxAccountInfoRequest parsing(nullptr);
    XMLParser parser(data);
    parser.setDelegate(&parsing);
    if (!parser.parse()) return {};
    parsing.parsed_.received = true;
    return parsing.parsed_;
}

void BoxAccountInfoRequest::finish(const Answer& answer)
{
    if (auto callback = std::exchange(callback_, nullptr)) callback(answer);
}

void BoxAccountInfoRequest::connectionDidReceiveResponse(DataURLConnection& connection, const URLResponse&)
{
    // Each response restarts the buffer, so only the last response's bytes are parsed.
    connection.setData({});
}

void BoxAccountInfoRequest::connectionDidReceiveData(DataURLConnection& connection, std::string_view data)
{
    connection.data().append(data);
}

void BoxAccountInfoRequest::connectionDidFailWithError(DataURLConnection&, const NetError&)
{
    finish({});
}

void BoxAccountInfoRequest::connectionDidReceiveAuthenticationChallenge(DataURLConnection& connection,
                                                                        const AuthenticationChallenge&)
{
    connection.cancel();
    finish({});
}

void BoxAccountInfoRequest::connectionDidFinishLoading(DataURLConnection& connection)
{
    finish(parse(connection.data()));
}

void BoxAccountInfoRequest::parserDidStartElement(XMLParser&, const std::string& name,
                                                  const std::map<std::string, std::string>&)
{
    currentXMLName_ = lowercased(name);
    text_.clear();
}

void BoxAccountInfoRequest::parserDidEndElement(XMLParser&, const std::string& name)
{
    const std::string key = lowercased(name);
    if (key == currentXMLName_) {
        // Text with no digit leaves the value empty; text with a digit that is not leading, as
        // "abc 5", still reads 0.
        const bool number = text_.find_first_of("0123456789") != std::string::npos;
        if (key == "space_amount" && number) parsed_.spaceAmount = readNumber(text_);
        else if (key == "space_used" && number) parsed_.spaceUsed = readNumber(text_);
    }
    // Text after an element's end (the newline before the next one) belongs to no value.
    currentXMLName_.clear();
    text_.clear();
}

void BoxAccountInfoRequest::parserFoundCharacters(XMLParser&, std::string_view text)
{
    // Appending keeps an element's text whole when it arrives in several pieces.
    if (currentXMLName_ == "space_amount" || currentXMLName_ == "space_used") text_.append(text);
}

} // namespace morvelt
