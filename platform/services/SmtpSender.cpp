/*
 * Sends mail over SMTP through libcurl and reads the account it sends with from settings and the
 * keychain. `connection` builds an easy handle with credentials, TLS policy and time-outs. `send`
 * adds the sender, the recipients and the upload callbacks, while `sizeLimit` only connects to
 * read the server's EHLO answer. Both pass server answer lines to `announcedLimit`, which picks
 * out the SIZE extension's number. During `send` one `Upload` is shared by the read and header
 * callbacks, collecting the reader's error, the announced limit and whether the size check ended
 * the transfer, so that the most specific error can be chosen after `curl_easy_perform`.
 */
#include "platform/services/SmtpSender.h"

#include "platform/services/MailMessage.h"
#include "platform/services/MailMessageReader.h"
#include "platform/services/PreviewController.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/URL.h"

#include <curl/curl.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace morvelt {

// Settings and keychain are reread on each call, so a change takes effect at the next send. A
// missing or unusable part yields no account rather than a partial one.
std::optional<MailAccount> MailAccount::configured()
{
    auto settings = Settings::current();
    MailAccount account;
    account.url = settings->string(setting::MailSmtpURL);
    account.from = settings->string(setting::MailFrom);
    account.user = settings->string(setting::MailUser);
    const auto url = URL::parse(account.url);
    if (!url || (url->scheme() != "smtp" && url->scheme() != "smtps") || url->host().empty()) return std::nullopt;
    if (!MailMessage::isValidAddress(account.from) || account.user.empty()) return std::nullopt;
    auto keychain = Keychain::shared();
    // A missing keychain counts the same as a missing item. A read error, no item and an empty
    // password all end in no account.
    auto password =
        keychain ? keychain->read(MailAccount::passwordItem) : Result<std::optional<std::string>>(std::nullopt);
    if (!password || !*password || (*password)->empty()) return std::nullopt;
    account.password = **password;
    return account;
}

bool SmtpSender::isLoopback(const std::string& url)
{
    const auto parsed = URL::parse(url);
    if (!parsed) return false;
    std::string host = parsed->host();
    // A bracketed IPv6 host such as "[::1]" is compared without its brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host == "::1") return true;
    // 127.a.b.c with decimal parts.
    if (host.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

namespace {

// State shared by readMessage and serverLine through the curl user pointers for one send; send
// reads it after the transfer to choose its error.
struct Upload {
    MailMessageReader& message;
    std::optional<Error> error;
    std::optional<uint64_t> limit; // announced by the server
    bool refusedForSize = false;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* userdata)
{
    auto* upload = static_cast<Upload*>(userdata);
    auto n = upload->message.read(buffer, size * count);
    if (!n) {
        upload->error = n.error();
        // Aborting keeps the reader's own error in `error`, which send returns instead of curl's
        // abort text.
        return CURL_READFUNC_ABORT;
    }
    return *n;
}

// The server's limit from an EHLO answer line ("250-SIZE 10240000", "250 SIZE"); none for other lines.
std::optional<uint64_t> announcedLimit(std::string_view line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // Example: "250-SIZE 10240000\r\n" loses its CR LF and passes the "250" and separator test.
    // Its keyword uppercases to "SIZE", line[8] is a blank, and the digits from index 9 give
    // 10240000. "250-SIZEABLE" fails at line[8]; "250 SIZE" has no digits and gives 0.
    if (line.size() < 8 || line.substr(0, 3) != "250" || (line[3] != '-' && line[3] != ' ')) return std::nullopt;
    std::string keyword(line.substr(4, 4));
    for (char& c : keyword) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (keyword != "SIZE" || (line.size() > 8 && line[8] != ' ')) return std::nullopt;
    uint64_t limit = 0;
    for (char c : line.substr(std::min<size_t>(line.size(), 9))) {
        // Parsing stops before multiplying once the value passes 2^60, so ten times it plus a
        // digit still fits in 64 bits; such a line counts as no limit.
        if (c < '0' || c > '9' || limit > (uint64_t(1) << 60)) return std::nullopt;
        limit = limit * 10 + uint64_t(c - '0');
    }
    return limit; // 0: no fixed limit
}

// libcurl hands every server answer line of SMTP to the header function.
size_t serverLine(char* data, size_t size, size_t count, void* userdata)
{
    auto* upload = static_cast<Upload*>(userdata);
    const size_t n = size * count;
    // A SIZE of 0 means no fixed limit, so it is neither stored nor compared with the message.
    if (auto limit = announcedLimit(std::string_view(data, n)); limit && *limit > 0) {
        upload->limit = limit;
        // Refused before anything is sent: a short count ends the transfer.
        if (upload->message.size() > *limit) {
            upload->refusedForSize = true;
            return 0;
        }
    }
    return n;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::unique_ptr<CURL, CurlDeleter> connection(const MailAccount& account)
{
    // Global init runs once per process as a function-local static, so its initialisation is
    // thread-safe. If it failed, every later call returns null without retrying.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return nullptr;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return nullptr;
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, account.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_USERNAME, account.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, account.password.c_str());
    // TLS: required (STARTTLS or smtps) and verified; only a loopback server may answer in the clear.
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     SmtpSender::isLoopback(account.url) ? long(CURLUSESSL_TRY) : long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string caBundle = Settings::current()->string(setting::CABundle);
    if (!caBundle.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caBundle.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, SmtpSender::connectTimeout);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, SmtpSender::lowSpeedLimit);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, SmtpSender::lowSpeedTime);
    // Without signals, libcurl's time-outs do not depend on SIGALRM, which matters because sends
    // run on worker threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    return curl;
}

Error curlError(CURL* c, CURLcode result)
{
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    std::string text = curl_easy_strerror(result);
    // A reply code of 0 means none was received, so a suffix such as " (server reply 550)" is
    // added only after the server answered.
    if (reply) text += " (server reply " + std::to_string(reply) + ")";
    return Error{text, int(result)};
}

} // namespace

Error SmtpSender::tooLarge(uint64_t size, uint64_t limit)
{
    return Error{L("The mail is larger than the server accepts") + " (" + PreviewController::sizeText(size) + ", " +
                     L("at most") + " " + PreviewController::sizeText(limit) + ")",
                 EFBIG};
}

Result<void> SmtpSender::send(const MailAccount& account, const std::vector<std::string>& recipients,
                              MailMessageReader& message)
{
    // Recipients are checked before any connection is made, so a bad address costs no network
    // round trip.
    if (recipients.empty()) return Error{"No recipient", EINVAL};
    for (const auto& address : recipients)
        if (!MailMessage::isValidAddress(address)) return Error{"Not an address", EINVAL};
    auto curl = connection(account);
    if (!curl) return Error{"curl could not start", 0};
    std::unique_ptr<curl_slist, ListDeleter> rcpt;
    for (const auto& address : recipients) {
        curl_slist* grown = curl_slist_append(rcpt.get(), ("<" + address + ">").c_str());
        if (!grown) return Error{"Out of memory", ENOMEM};
        (void)rcpt.release();
        rcpt.reset(grown);
    }
    Upload upload{message, std::nullopt, std::nullopt, false};
    CURL* c = curl.get();
    const std::string from = "<" + account.from + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    // libcurl does not copy this list, so rcpt stays owned here until the transfer ends.
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, serverLine);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &upload);
    // Declared as SIZE= to a server with the SIZE extension.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    const CURLcode result = curl_easy_perform(c);
    if (result == CURLE_OK) return {};
    // Checked first because a refusal by serverLine also makes perform fail; limit is always set
    // whenever the flag is.
    if (upload.refusedForSize) return tooLarge(message.size(), *upload.limit);
    // Next comes the reader's own error, then a 552 reply, and otherwise curl's text with the
    // reply code.
    if (upload.error) return *upload.error;
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    // 552: the server measured the message itself and found it too large.
    if (reply == 552 && upload.limit) return tooLarge(message.size(), *upload.limit);
    return curlError(c, result);
}

Result<std::optional<uint64_t>> SmtpSender::sizeLimit(const MailAccount& account)
{
    auto curl = connection(account);
    if (!curl) return Error{"curl could not start", 0};
    struct Probe {
        std::optional<uint64_t> limit;
    } probe;
    CURL* c = curl.get();
    // With CONNECT_ONLY, perform returns once connection setup is done. The EHLO answer lines
    // reach the header function during setup, and no mail transaction starts.
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(
        c, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* userdata) -> size_t {
            if (auto limit = announcedLimit(std::string_view(data, size * count)); limit && *limit > 0)
                static_cast<Probe*>(userdata)->limit = limit;
            return size * count;
        });
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &probe);
    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK) return curlError(c, result);
    // Stays empty when no line announced a positive SIZE.
    return probe.limit;
}

} // namespace morvelt
