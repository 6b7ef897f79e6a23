#pragma once

#include "platform/foundation/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace morvelt {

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
class SmtpSender {
public:
    static Result<void> send(const MailAccount& account, const std::vector<std::string>& recipients,
                             const std::string& message);

    // Whether the URL's host is 127.0.0.0/8, ::1 or "localhost".
    static bool isLoopback(const std::string& url);

    static constexpr long connectTimeout = 30; // seconds
    static constexpr long lowSpeedTime = 60; // seconds below lowSpeedLimit bytes per second
    static constexpr long lowSpeedLimit = 1;
};

} // namespace morvelt
