#include "platform/services/SmtpSender.h"

#include "platform/services/MailMessage.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/URL.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace morvelt {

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

struct Upload {
    const std::string& data;
    size_t offset = 0;
};

size_t readMessage(char* buffer, size_t size, size_t count, void* userdata)
{
    auto* upload = static_cast<Upload*>(userdata);
    const size_t n = std::min(size * count, upload->data.size() - upload->offset);
    std::memcpy(buffer, upload->data.data() + upload->offset, n);
    upload->offset += n;
    return n;
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

Result<void> SmtpSender::send(const MailAccount& account, const std::vector<std::string>& recipients,
                              const std::string& message)
{
    if (recipients.empty()) return Error{"No recipient", EINVAL};
    for (const auto& address : recipients)
        if (!MailMessage::isValidAddress(address)) return Error{"Not an address", EINVAL};
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return Error{"curl could not start", 0};
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return Error{"curl could not start", 0};
    std::unique_ptr<curl_slist, ListDeleter> rcpt;
    for (const auto& address : recipients) {
        curl_slist* grown = curl_slist_append(rcpt.get(), ("<" + address + ">").c_str());
        if (!grown) return Error{"Out of memory", ENOMEM};
        (void)rcpt.release();
        rcpt.reset(grown);
    }
    Upload upload{message};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, account.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_USERNAME, account.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, account.password.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, ("<" + account.from + ">").c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    // TLS: required (STARTTLS or smtps) and verified; only a loopback server may answer in the clear.
    curl_easy_setopt(c, CURLOPT_USE_SSL, isLoopback(account.url) ? long(CURLUSESSL_TRY) : long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string caBundle = Settings::current()->string(setting::CABundle);
    if (!caBundle.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, caBundle.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connectTimeout);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, lowSpeedLimit);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, lowSpeedTime);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const CURLcode result = curl_easy_perform(c);
    if (result == CURLE_OK) return {};
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    std::string text = curl_easy_strerror(result);
    if (reply) text += " (server reply " + std::to_string(reply) + ")";
    return Error{text, int(result)};
}

} // namespace morvelt
