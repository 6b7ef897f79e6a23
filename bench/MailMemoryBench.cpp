// Peak memory of mailing one big file, in a fresh process: the composer is made with the file attached
// as the file browser attaches it, and sends it to a local SMTP sink (which keeps only the size) through
// the same code as in the application. Prints the process's peak before attaching (idle: the composer's
// code, curl and the sink loaded and started) and after the mail went.
// Usage: morvelt-mail-memory [MiB] (default 300)

#include "bench/support/ProcessStatus.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/MemoryKeychain.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/MailComposeViewController.h"
#include "platform/services/SmtpSender.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "tests/support/smtp/SmtpSink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

using namespace morvelt;
using morvelt::bench::statusKilobytes;

namespace {

// `mib` MiB of noise, written a MiB at a time.
bool writeNoise(const std::string& path, long mib)
{
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(1);
    std::string piece(1 << 20, '\0');
    for (long i = 0; i < mib && out; ++i) {
        for (size_t at = 0; at < piece.size(); at += 8) {
            const uint64_t v = random();
            std::memcpy(piece.data() + at, &v, 8);
        }
        out.write(piece.data(), std::streamsize(piece.size()));
    }
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    const long mib = argc > 1 ? std::atol(argv[1]) : 300;
    char folder[] = "/tmp/morvelt-mail-bench-XXXXXX";
    if (mib <= 0 || !::mkdtemp(folder)) return 2;
    const std::string path = std::string(folder) + "/attachment.bin";
    if (!writeNoise(path, mib)) return 1;

    RunLoop::main().adoptCurrentThread();
    testing::SmtpSink sink;
    sink.setKeepData(false);
    auto keychain = std::make_shared<MemoryKeychain>();
    Keychain::setShared(keychain);
    (void)keychain->replace(MailAccount::passwordItem, "bench-password");
    ::setenv("MORVELT_SETTING_MAIL_SMTP_URL", sink.url().c_str(), 1);
    ::setenv("MORVELT_SETTING_MAIL_FROM", "me@example.org", 1);
    ::setenv("MORVELT_SETTING_MAIL_USER", "me", 1);

    auto composer = MailComposeViewController::create();
    composer->view(); // loaded, as presented
    composer->toField()->setText("you@example.org");
    const long idle = statusKilobytes("VmHWM:");

    composer->addAttachmentFile(path, uint64_t(mib) << 20, "application/octet-stream", "attachment.bin");
    const long opened = statusKilobytes("VmHWM:");
    composer->sendButton()->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    while (composer->isSending()) {
        waitForGlobalQueues();
        RunLoop::main().drain();
    }
    const long sent = statusKilobytes("VmHWM:");
    auto messages = sink.messages();
    const bool ok = messages.size() == 1 && messages[0].size > (uint64_t(mib) << 20);
    std::printf("mail of a %ld MiB attachment: %s; peak idle %.1f MiB, with the composer open %.1f MiB, "
                "after sending %.1f MiB (+%.1f MiB over idle)\n",
                mib, ok ? "sent" : "NOT SENT", double(idle) / 1024, double(opened) / 1024, double(sent) / 1024,
                double(sent - idle) / 1024);
    ::unlink(path.c_str());
    ::rmdir(folder);
    return ok ? 0 : 1;
}
