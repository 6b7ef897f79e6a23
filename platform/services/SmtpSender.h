#pragma once

#include "platform/foundation/Result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class MailMessageReader;

// The mail account the composer sends with: the settings MAIL_SMTP_URL ("smtp://host:port" or
// "smtps://host:port"), MAIL_FROM and MAIL_USER, and the password in the keychain item passwordItem.
struct MailAccount {
    static constexpr const char* passwordItem = "Morvelt: Mail";

    std::string url;
    std::string from;
    std::string user;
    std::string password;

    // The account when all four parts are there and the URL and address are usable; read at each call.
    static std::optional<MailAccount> configured();
};

// Sends one message over SMTP with libcurl, synchronously (a worker thread). TLS is required and its
// certificate verified (the CA_BUNDLE setting, else the system's), except for a server on the loopback
// interface, which may answer in the clear. Connect and low-speed time-outs end a stalled send. The
// password goes only to the server: it is never logged, and errors hold only curl's text and the
// server's reply code.
//
// The message is read from a MailMessageReader in pieces as the server takes it, and its exact size is
// declared (SIZE=) to a server that announces the SIZE extension. A server whose announced limit is
// below the message's size is not sent the message: the send ends with `tooLarge` at once.
class SmtpSender {
public:
    static Result<void> send(const MailAccount& account, const std::vector<std::string>& recipients,
                             MailMessageReader& message);
    // The largest message the server accepts, from its SIZE extension (connects and signs in, sends
    // nothing); none when the server announces no limit.
    static Result<std::optional<uint64_t>> sizeLimit(const MailAccount& account);

    // The error of a message larger than the server's limit: the code EFBIG and a text for the user.
    static Error tooLarge(uint64_t size, uint64_t limit);

    // Whether the URL's host is 127.0.0.0/8, ::1 or "localhost".
    static bool isLoopback(const std::string& url);

    static constexpr long connectTimeout = 30; // seconds
    static constexpr long lowSpeedTime = 60; // seconds below lowSpeedLimit bytes per second
    static constexpr long lowSpeedLimit = 1;
};

} // namespace morvelt
