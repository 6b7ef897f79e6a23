#pragma once

#include "platform/services/SmtpSender.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/tests/ScopedEnv.h"

#include <memory>
#include <optional>
#include <string>

namespace morvelt::testing {

// A mail account for tests: the three settings through the environment and the password in an
// in-memory keychain; everything is put back afterwards.
class MailAccountFixture {
public:
    explicit MailAccountFixture(const std::string& url, const std::string& password = "s3cret-Pass")
    {
        Keychain::setShared(keychain);
        if (!password.empty()) (void)keychain->replace(MailAccount::passwordItem, password);
        urlSetting.emplace("MORVELT_SETTING_MAIL_SMTP_URL", url);
    }
    ~MailAccountFixture() { Keychain::setShared(nullptr); }

    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    std::optional<ScopedEnv> urlSetting;
    ScopedEnv from{"MORVELT_SETTING_MAIL_FROM", "me@example.org"};
    ScopedEnv user{"MORVELT_SETTING_MAIL_USER", "me"};
};

} // namespace morvelt::testing
