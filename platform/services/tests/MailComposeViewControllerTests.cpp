#include "platform/services/MailComposeViewController.h"
#include "platform/services/MailMessage.h"
#include "platform/services/MailMessageReader.h"
#include "platform/services/SmtpSender.h"
#include "platform/services/tests/MailAccountFixture.h"
#include "platform/services/tests/MailParsing.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/tests/InChild.h"
#include "platform/foundation/tests/TempFolder.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/driver/Driver.h"
#include "tests/support/smtp/SmtpSink.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvelt;
using namespace morvelt::testing;

namespace {

struct MailOwner : MailComposeViewControllerDelegate {
    std::vector<MailComposeResult> results;
    void mailComposeControllerDidFinishWithResult(MailComposeViewController&, MailComposeResult result,
                                                  const std::optional<Error>&) override
    {
        results.push_back(result);
    }
};

// Runs the worker and then the main queue until the composer is no longer sending (bounded).
void finishSending(Driver& driver, MailComposeViewController& composer)
{
    for (int round = 0; round < 100 && composer.isSending(); ++round) {
        waitForGlobalQueues();
        driver.layout();
    }
}

std::string binaryData()
{
    std::string data;
    for (int i = 0; i < 3000; ++i) data += char(i * 7 % 256);
    return data;
}

// `size` bytes of noise, the same for the same seed.
std::string noise(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = char(random() & 0xFF);
    return bytes;
}

void writeMailFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

MailAttachment fileAttachment(const std::string& path, const std::string& type, const std::string& name)
{
    MailAttachment attachment;
    attachment.path = path;
    attachment.mimeType = type;
    attachment.fileName = name;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) attachment.fileSize = uint64_t(st.st_size);
    return attachment;
}

// The whole text of a reader, read `step` bytes at a time; "error: ..." when a read fails.
std::string readAll(MailMessageReader& reader, size_t step)
{
    std::string out, piece(step, '\0');
    for (;;) {
        auto n = reader.read(piece.data(), step);
        if (!n) return "error: " + n.error().message;
        if (*n == 0) return out;
        out.append(piece, 0, *n);
    }
}

} // namespace

// The message is produced in pieces: the same bytes whatever the reads' size, exactly as long as said
// before the first read, and a second parser finds each attachment's bytes, from memory or from its
// file (lengths that end base64 lines and groups at every remainder, and an empty file).
TEST(MailMessageReader, ProducesTheMessageInPiecesFromTheFiles)
{
    TempFolder tmp;
    MailMessage message;
    message.from = "me@example.org";
    message.to = {"you@example.org"};
    message.subject = "Send file";
    message.body = "Body";
    message.attachments.push_back({noise(1000, 1), "application/octet-stream", "memory.bin"});
    const size_t lengths[] = {200001, 57 * 1024 * 3, 57 * 1024 + 1, 2, 0};
    for (size_t i = 0; i < std::size(lengths); ++i) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        writeMailFile(tmp / name, noise(lengths[i], unsigned(i + 2)));
        message.attachments.push_back(fileAttachment(tmp / name, "application/octet-stream", name));
    }
    std::string first;
    for (size_t step : {size_t(1), size_t(7), size_t(76), size_t(65536), size_t(1) << 22}) {
        SCOPED_TRACE(step);
        auto reader = MailMessageReader::open(message, "=_boundary", "Mon, 14 Dec 2026 10:00:00 +0000");
        ASSERT_TRUE(reader);
        const std::string text = readAll(**reader, step);
        EXPECT_EQ((*reader)->size(), text.size());
        if (first.empty()) first = text;
        EXPECT_EQ(first, text);
    }
    auto parsed = parseMail(first, tmp.path());
    EXPECT_EQ(nlohmann::json::array(), parsed["defects"]);
    ASSERT_EQ(2 + std::size(lengths), parsed["parts"].size());
    EXPECT_EQ(noise(1000, 1), latin1Bytes(parsed["parts"][1]["data"]));
    for (size_t i = 0; i < std::size(lengths); ++i)
        EXPECT_EQ(noise(lengths[i], unsigned(i + 2)), latin1Bytes(parsed["parts"][i + 2]["data"])) << i;
}

// A file that is not a regular one is never read; one that shrinks while it is sent fails the send
// rather than send it cut.
TEST(MailMessageReader, RefusesFilesThatAreNotThereOrShrink)
{
    TempFolder tmp;
    ASSERT_EQ(0, ::mkfifo((tmp / "pipe").c_str(), 0600));
    writeMailFile(tmp / "shrinks.bin", noise(500000, 9));
    MailMessage message;
    message.from = "me@example.org";
    for (const char* name : {"missing", "pipe"}) {
        message.attachments = {fileAttachment(tmp / name, "text/plain", name)};
        EXPECT_FALSE(MailMessageReader::open(message, "=_b", "date")) << name;
    }
    message.attachments = {fileAttachment(tmp / "shrinks.bin", "application/octet-stream", "shrinks.bin")};
    auto reader = MailMessageReader::open(message, "=_b", "date");
    ASSERT_TRUE(reader);
    std::string start(1000, '\0');
    ASSERT_TRUE((*reader)->read(start.data(), start.size()));
    ASSERT_EQ(0, ::truncate((tmp / "shrinks.bin").c_str(), 100000));
    EXPECT_EQ("error: shrinks.bin: the file became shorter while it was sent", readAll(**reader, 65536));

    // A file put in an attachment's place after the mail was made is not sent in its stead.
    writeMailFile(tmp / "first.txt", "first");
    writeMailFile(tmp / "replaced.txt", "the mail's file");
    writeMailFile(tmp / "other.txt", "another file");
    message.attachments = {fileAttachment(tmp / "first.txt", "text/plain", "first.txt"),
                           fileAttachment(tmp / "replaced.txt", "text/plain", "replaced.txt")};
    reader = MailMessageReader::open(message, "=_b", "date");
    ASSERT_TRUE(reader);
    ASSERT_EQ(0, ::rename((tmp / "other.txt").c_str(), (tmp / "replaced.txt").c_str()));
    EXPECT_EQ("error: replaced.txt: the file was replaced before it was sent", readAll(**reader, 65536));
}

// Each attachment file is opened only while it is encoded: a mail of 1,100 files goes out at the usual
// limit of 1,024 open files.
TEST(MailMessageReader, MoreAttachmentFilesThanOpenFilesAllowed)
{
    TempFolder tmp;
    MailMessage message;
    message.from = "me@example.org";
    for (int i = 0; i < 1100; ++i) {
        const std::string name = "file" + std::to_string(i) + ".txt";
        writeMailFile(tmp / name, "attachment " + std::to_string(i));
        message.attachments.push_back(fileAttachment(tmp / name, "text/plain", name));
    }
    auto answer = runInChild([&]() -> std::string {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return "cannot set the open-file limit";
        auto reader = MailMessageReader::open(message, "=_b", "date");
        if (!reader) return "open: " + reader.error().message;
        const std::string text = readAll(**reader, 65536);
        if (text.rfind("error: ", 0) == 0) return text;
        if (text.size() != (*reader)->size()) return "not the length announced";
        for (int i = 0; i < 1100; ++i)
            if (text.find(MailMessage::base64Lines("attachment " + std::to_string(i))) == std::string::npos)
                return "attachment " + std::to_string(i) + " is missing";
        return "";
    });
    EXPECT_EQ("", answer.text);
}

// Typed texts and file names stay inside their header or part: a line break in the subject or a file
// name adds no header, and a second parser sees exactly our headers, parts and bytes.
TEST(MailMessage, TypedTextsNeverAddHeadersOrParts)
{
    TempFolder tmp;
    MailMessage message;
    message.from = "me@example.org";
    message.to = {"you@example.org", "them@example.net"};
    message.subject = "Hello\r\nBcc: evil@example.com\r\nX-Injected: yes — ünïcödé " + std::string(80, 'x');
    message.body = "Body line\r\n.\r\nafter a lone dot";
    message.attachments = {
        {binaryData(), "application/zip", "evil\"\r\nBcc: evil@example.com\r\n.zip"},
        {"caf\xc3\xa9", "image/jpeg", "café photo.jpg"},
        {"plain", "text/plain\r\nX-Injected: yes", "notes.txt"},
    };
    auto parsed = parseMail(message.render().value(), tmp.path());
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(nlohmann::json::array(), parsed["defects"]);
    EXPECT_EQ((std::vector<std::string>{"From", "To", "Subject", "Date", "MIME-Version", "Content-Type"}),
              parsed["names"].get<std::vector<std::string>>());
    EXPECT_EQ(std::string("Hello  Bcc: evil@example.com  X-Injected: yes — ünïcödé ") + std::string(80, 'x'),
              parsed["headers"]["Subject"].get<std::string>());
    EXPECT_EQ("you@example.org, them@example.net", parsed["headers"]["To"].get<std::string>());
    auto parts = parsed["parts"];
    ASSERT_EQ(4u, parts.size());
    EXPECT_EQ("text/plain", parts[0]["type"]);
    EXPECT_EQ(message.body, latin1Bytes(parts[0]["data"]));
    const struct {
        const char* type;
        std::string filename;
    } expected[] = {{"application/zip", "evil\"\r\nBcc: evil@example.com\r\n.zip"},
                    {"image/jpeg", "café photo.jpg"},
                    {"application/octet-stream", "notes.txt"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].type, parts[i + 1]["type"]);
        EXPECT_EQ(expected[i].filename, parts[i + 1]["filename"]);
        EXPECT_EQ(message.attachments[i].data, latin1Bytes(parts[i + 1]["data"]));
        EXPECT_EQ((std::vector<std::string>{"Content-Type", "Content-Disposition", "Content-Transfer-Encoding"}),
                  parts[i + 1]["names"].get<std::vector<std::string>>());
    }
}

TEST(MailMessage, RecipientsAndAddresses)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a@b.org", "a@b.org"},
        {" a@b.org, c@d.net;e@f.com  ", "a@b.org|c@d.net|e@f.com"},
        {"", "<none>"},
        {"a@b.org\r\nRCPT TO:<x@y.z>", "<none>"},
        {"Name <a@b.org>", "<none>"},
        {"a@b@c.org", "<none>"},
        {"@b.org", "<none>"},
        {"a@", "<none>"},
        {"\"quoted\"@b.org", "<none>"},
    };
    for (const auto& [typed, expected] : cases) {
        auto parsed = MailMessage::parseRecipients(typed);
        std::string out = "<none>";
        if (parsed) {
            out.clear();
            for (const auto& address : *parsed) out += (out.empty() ? "" : "|") + address;
        }
        EXPECT_EQ(expected, out) << typed;
    }
}

// Mail can be sent only while all four parts of the account are there, read at each call.
TEST(MailComposeViewController, CanSendMailOnlyWithACompleteAccount)
{
    MailAccountFixture account("smtp://127.0.0.1:2525");
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    const std::pair<const char*, const char*> missing[] = {
        {"MORVELT_SETTING_MAIL_SMTP_URL", ""}, {"MORVELT_SETTING_MAIL_SMTP_URL", "http://example.org"},
        {"MORVELT_SETTING_MAIL_FROM", ""},     {"MORVELT_SETTING_MAIL_FROM", "not an address"},
        {"MORVELT_SETTING_MAIL_USER", ""},
    };
    for (const auto& [name, value] : missing) {
        ScopedEnv changed{name, value};
        EXPECT_FALSE(MailComposeViewController::canSendMail()) << name << "=" << value;
    }
    EXPECT_TRUE(MailComposeViewController::canSendMail());
    ASSERT_TRUE(account.keychain->remove(MailAccount::passwordItem));
    EXPECT_FALSE(MailComposeViewController::canSendMail());
}

TEST(SmtpSender, OnlyLoopbackMayGoWithoutTls)
{
    const std::pair<const char*, bool> cases[] = {
        {"smtp://127.0.0.1:25", true},      {"smtp://127.1.2.3", true},
        {"smtp://localhost:2525", true},    {"smtp://[::1]:25", true},
        {"smtp://mail.example.org", false}, {"smtp://127.0.0.1.example.org", false},
        {"smtp://10.0.0.1", false},         {"not a url", false},
    };
    for (const auto& [url, loopback] : cases) EXPECT_EQ(loopback, SmtpSender::isLoopback(url)) << url;
}

// Send delivers one message to the sink with the typed recipients and the attachments' bytes; the delegate
// hears Sent only then. A refused send keeps the screen with its error and hears nothing. No log line
// holds the password.
TEST(MailComposeViewController, SendsThroughTheServerOrStaysWithTheError)
{
    std::mutex logMutex;
    std::vector<std::string> logLines;
    Log::setSink([&](const std::string& line) {
        std::lock_guard lock(logMutex);
        logLines.push_back(line);
    });
    for (auto mode : {SmtpSink::Mode::Accept, SmtpSink::Mode::RefuseData, SmtpSink::Mode::RefuseRecipient}) {
        SCOPED_TRACE(int(mode));
        SmtpSink sink(mode);
        MailAccountFixture account(sink.url());
        TempFolder tmp;
        Driver driver(Driver::pad());
        auto root = ViewController::create();
        driver.setRootViewController(root);
        auto owner = std::make_shared<MailOwner>();
        auto composer = MailComposeViewController::create();
        composer->setSubject("Send file");
        composer->addAttachmentData(binaryData(), "application/zip", "a.zip");
        composer->setMailComposeDelegate(owner);
        root->presentViewController(composer, false);
        driver.layout();

        composer->toField()->setText("not an address");
        driver.tap(*composer->sendButton());
        EXPECT_FALSE(composer->isSending());
        EXPECT_EQ("Check the recipients", composer->statusLabel()->text());

        composer->toField()->setText("you@example.org, them@example.net");
        sink.hold(); // the send stays in flight until the checks below have seen it
        driver.tap(*composer->sendButton());
        EXPECT_TRUE(composer->isSending());
        EXPECT_FALSE(composer->sendButton()->isEnabled());
        sink.release();
        finishSending(driver, *composer);
        ASSERT_FALSE(composer->isSending());
        EXPECT_TRUE(composer->sendButton()->isEnabled());

        if (mode == SmtpSink::Mode::Accept) {
            EXPECT_EQ(std::vector<MailComposeResult>{MailComposeResult::Sent}, owner->results);
            auto messages = sink.messages();
            ASSERT_EQ(1u, messages.size());
            EXPECT_EQ("me@example.org", messages[0].from);
            EXPECT_EQ((std::vector<std::string>{"you@example.org", "them@example.net"}), messages[0].recipients);
            EXPECT_TRUE(messages[0].authenticated);
            auto parsed = parseMail(messages[0].data, tmp.path());
            ASSERT_EQ(2u, parsed["parts"].size());
            EXPECT_EQ("a.zip", parsed["parts"][1]["filename"]);
            EXPECT_EQ("application/zip", parsed["parts"][1]["type"]);
            EXPECT_EQ(binaryData(), latin1Bytes(parsed["parts"][1]["data"]));
        } else {
            EXPECT_TRUE(owner->results.empty());
            EXPECT_TRUE(sink.messages().empty());
            EXPECT_EQ(0u, composer->statusLabel()->text().rfind("Could not send mail: ", 0))
                << composer->statusLabel()->text();
            EXPECT_EQ(composer, root->presentedViewController());
        }
        driver.tap(*composer->cancelButton());
        EXPECT_EQ(MailComposeResult::Cancelled, owner->results.back());
    }
    Log::setSink({});
    for (const auto& line : logLines) EXPECT_EQ(std::string::npos, line.find("s3cret-Pass")) << line;
}

// A file attachment is read only when the mail goes (what the file holds then is what is sent): it
// arrives byte for byte, declared with its exact size. A server whose SIZE limit the mail exceeds is
// named on the screen as soon as it appears, and Send then ends with the same message without offering
// the mail to the server.
TEST(MailComposeViewController, SendsFilesWithinTheServersSizeLimit)
{
    TempFolder tmp;
    const std::string bytes = noise(300000, 7), later = noise(300000, 8);
    const struct {
        uint64_t limit;
        bool fits;
    } cases[] = {{0, true}, {10 * 1024 * 1024, true}, {100000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        writeMailFile(tmp / "big.bin", bytes);
        SmtpSink sink(SmtpSink::Mode::Accept, c.limit);
        MailAccountFixture account(sink.url());
        Driver driver(Driver::pad());
        auto root = ViewController::create();
        driver.setRootViewController(root);
        auto owner = std::make_shared<MailOwner>();
        auto composer = MailComposeViewController::create();
        composer->addAttachmentFile(tmp / "big.bin", bytes.size(), "application/octet-stream", "big.bin");
        composer->setMailComposeDelegate(owner);
        root->presentViewController(composer, false);
        driver.layout();
        waitForGlobalQueues();
        driver.layout();
        const std::string tooLarge = "The mail is larger than the server accepts (";
        if (c.fits) EXPECT_EQ("", composer->statusLabel()->text());
        else EXPECT_EQ(0u, composer->statusLabel()->text().rfind(tooLarge, 0)) << composer->statusLabel()->text();

        composer->toField()->setText("you@example.org");
        writeMailFile(tmp / "big.bin", later); // the same size, other bytes: the file is not read yet
        driver.tap(*composer->sendButton());
        finishSending(driver, *composer);
        ASSERT_FALSE(composer->isSending());
        auto messages = sink.messages();
        if (c.fits) {
            EXPECT_EQ(std::vector<MailComposeResult>{MailComposeResult::Sent}, owner->results);
            ASSERT_EQ(1u, messages.size());
            EXPECT_EQ(c.limit ? messages[0].size : 0u, messages[0].declaredSize);
            auto parsed = parseMail(messages[0].data, tmp.path());
            ASSERT_EQ(2u, parsed["parts"].size());
            EXPECT_EQ("big.bin", parsed["parts"][1]["filename"]);
            const std::string sent = latin1Bytes(parsed["parts"][1]["data"]);
            EXPECT_TRUE(sent == later) << (sent == bytes ? "the file as it was when added was sent"
                                                         : "other bytes were sent");
        } else {
            EXPECT_TRUE(owner->results.empty());
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(0u, composer->statusLabel()->text().rfind("Could not send mail: " + tooLarge, 0))
                << composer->statusLabel()->text();
            for (const auto& command : sink.commands()) EXPECT_NE(0u, command.rfind("MAIL", 0)) << command;
        }
    }
}

// Attachment names show on one line, their control characters made visible.
TEST(MailComposeViewController, ShowsAttachmentNamesOnOneLine)
{
    Driver driver(Driver::pad());
    auto root = ViewController::create();
    driver.setRootViewController(root);
    auto composer = MailComposeViewController::create();
    composer->addAttachmentData("12345", "text/plain", "first\nsecond\tthird\x7f.txt");
    composer->addAttachmentFile("/nonexistent", 2048, "text/plain", "plain.txt");
    composer->addAttachmentFile("/nonexistent", 1, "text/plain", "a\r\nb\u2028c\u0085d é.txt");
    root->presentViewController(composer, false);
    driver.layout();
    EXPECT_TRUE(driver.findByText("first\u240asecond\u2409third\u2421.txt  (5 bytes)\nplain.txt  (2.0 KB)\n"
                                  "a\u240d\u240ab\u2424c\u2424d é.txt  (1 byte)"));
}

// A composer whose owner is gone does not stay up: Cancel dismisses it by itself.
TEST(MailComposeViewController, WithoutAnOwnerCancelDismissesItself)
{
    Driver driver(Driver::phone());
    auto root = ViewController::create();
    driver.setRootViewController(root);
    auto composer = MailComposeViewController::create();
    {
        auto owner = std::make_shared<MailOwner>();
        composer->setMailComposeDelegate(owner);
    }
    root->presentViewController(composer, false);
    driver.tap(*composer->cancelButton());
    driver.advance(1);
    EXPECT_FALSE(root->presentedViewController());
}
