#pragma once

#include "platform/services/MailMessage.h"

#include "platform/foundation/Result.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvelt {

class Button;
class Label;
class MailComposeViewController;
class TextField;
class TextView;

// How a compose screen ended (the platform's numbering).
enum class MailComposeResult { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

// The owner of a compose screen (held weakly): it dismisses the screen. Main thread.
class MailComposeViewControllerDelegate {
public:
    virtual void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                                          MailComposeResult result, const std::optional<Error>& error)
    {
        (void)controller, (void)result, (void)error;
    }

protected:
    ~MailComposeViewControllerDelegate() = default;
};

// The platform's mail composer: a compose screen with recipients, subject, body and the attachments,
// and Cancel and Send. Attachments are held in memory or, added as files, only named: a file is read in
// pieces while the mail is sent. When the screen appears with attachments, the server's size limit is
// asked on a worker, and a mail larger than it is said at once. Send checks the typed recipients, builds
// the MIME message (MailMessage, read out by MailMessageReader) and sends it with the configured account
// (MailAccount, SmtpSender) on a worker; only once the server accepted it does the delegate hear Sent. A send that fails keeps the screen, with the error shown and
// Send enabled again. Cancel reports Cancelled. Without a delegate the screen dismisses itself when it
// ends. Main thread only.
class MailComposeViewController : public ViewController {
public:
    static std::shared_ptr<MailComposeViewController> create();

    // YES while a mail account is configured (read at each call).
    static bool canSendMail();

    std::shared_ptr<MailComposeViewControllerDelegate> mailComposeDelegate() const { return delegate_.lock(); }
    void setMailComposeDelegate(std::weak_ptr<MailComposeViewControllerDelegate> delegate)
    {
        delegate_ = std::move(delegate);
    }
    void setSubject(const std::string& subject);
    void setToRecipients(const std::vector<std::string>& recipients);
    void setMessageBody(const std::string& body);
    void addAttachmentData(std::string data, const std::string& mimeType, const std::string& fileName);
    // A local file of `size` bytes, read only when the mail is sent.
    void addAttachmentFile(const std::string& path, uint64_t size, const std::string& mimeType,
                           const std::string& fileName);
    const std::vector<MailAttachment>& attachments() const { return attachments_; }

    // The views, for tests.
    std::shared_ptr<TextField> toField() const { return toField_; }
    std::shared_ptr<TextField> subjectField() const { return subjectField_; }
    std::shared_ptr<TextView> bodyView() const { return bodyView_; }
    std::shared_ptr<Label> statusLabel() const { return statusLabel_; }
    std::shared_ptr<Button> sendButton() const { return sendButton_; }
    std::shared_ptr<Button> cancelButton() const { return cancelButton_; }
    bool isSending() const { return sending_; }

    static constexpr double barHeight = 44;
    static constexpr double rowHeight = 36;

    // ViewController
    void viewDidLoad() override;
    // Lays the attachments, status and body out for the size the screen is shown at.
    void viewWillAppear(bool animated) override;

private:
    MailComposeViewController() = default;
    void send(Button&);
    void cancel(Button&);
    void finishSending(const Result<void>& sent);
    void finish(MailComposeResult result);
    void showStatus(const std::string& text);
    void layoutAttachments();
    void checkSizeLimit();

    std::weak_ptr<MailComposeViewControllerDelegate> delegate_;
    std::string subject_, body_;
    std::vector<std::string> recipients_;
    std::vector<MailAttachment> attachments_;
    bool sending_ = false;
    bool sizeLimitAsked_ = false;
    std::shared_ptr<TextField> toField_, subjectField_;
    std::shared_ptr<TextView> bodyView_;
    std::shared_ptr<Label> statusLabel_, attachmentsLabel_;
    std::shared_ptr<View> separator_;
    std::shared_ptr<Button> sendButton_, cancelButton_;
};

} // namespace morvelt
