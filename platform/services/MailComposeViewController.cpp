/*
 * Drives the compose screen. The setters store the subject, recipients, body and attachments, and
 * once viewDidLoad has built the fields they also write them into the views, so they may be called
 * before or after the view loads. layoutAttachments stacks the attachment list, status line and
 * body again whenever the list changes or the screen appears. Sending and the size check each
 * build a MailMessage on the main thread, stream it through MailMessageReader on a high-priority
 * worker, and return on the main queue through a weak pointer, so a controller released in the
 * meantime is not called. sending_ is shared by both paths: it blocks a second Send and silences
 * size warnings while a send runs.
 */
#include "platform/services/MailComposeViewController.h"

#include "platform/services/MailMessageReader.h"
#include "platform/services/PreviewController.h"
#include "platform/services/SmtpSender.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/VisibleName.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <algorithm>

namespace morvelt {

namespace {

constexpr double Margin = 10;
constexpr double LabelWidth = 70;
constexpr double AttachmentLineHeight = 22;
constexpr size_t AttachmentLinesShown = 5;

std::shared_ptr<Button> barButton(const std::string& title, const Rect& frame)
{
    auto button = Button::create(ButtonType::Custom, frame);
    button->setTitle(title, ControlState::Normal);
    button->setTitleColor(Color::whiteColor(), ControlState::Normal);
    button->setTitleColor(Color::white(0.5), ControlState::Disabled);
    return button;
}

} // namespace

// The constructor is private, so every controller is made here and owned by a shared_ptr.
std::shared_ptr<MailComposeViewController> MailComposeViewController::create()
{
    return std::shared_ptr<MailComposeViewController>(new MailComposeViewController());
}

bool MailComposeViewController::canSendMail()
{
    return MailAccount::configured().has_value();
}

void MailComposeViewController::setSubject(const std::string& subject)
{
    subject_ = subject;
    if (subjectField_) subjectField_->setText(subject);
}

void MailComposeViewController::setToRecipients(const std::vector<std::string>& recipients)
{
    recipients_ = recipients;
    if (!toField_) return;
    std::string text;
    for (const auto& address : recipients) text += (text.empty() ? "" : ", ") + address;
    toField_->setText(text);
}

void MailComposeViewController::setMessageBody(const std::string& body)
{
    body_ = body;
    if (bodyView_) bodyView_->setText(body);
}

void MailComposeViewController::addAttachmentData(std::string data, const std::string& mimeType,
                                                  const std::string& fileName)
{
    // Each addition redoes the list at once; before the view loads layoutAttachments does nothing,
    // and viewDidLoad lays the list out.
    attachments_.push_back({std::move(data), mimeType, fileName});
    layoutAttachments();
}

void MailComposeViewController::addAttachmentFile(const std::string& path, uint64_t size, const std::string& mimeType,
                                                  const std::string& fileName)
{
    // Only the path and the given size are stored; the size is for the list, while the reader
    // takes the length from the file itself when the mail is built.
    MailAttachment attachment;
    attachment.mimeType = mimeType;
    attachment.fileName = fileName;
    attachment.path = path;
    attachment.fileSize = size;
    attachments_.push_back(std::move(attachment));
    layoutAttachments();
}

void MailComposeViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    auto v = view();
    v->setBackgroundColor(Color::white(0.96));
    const double width = v->bounds().width();
    auto self = std::static_pointer_cast<MailComposeViewController>(sharedController());

    auto bar = Label::create({0, 0, width, barHeight});
    bar->setBackgroundColor(Color::white(0.2));
    bar->setAutoresizingMask(Autoresizing::FlexibleWidth);
    v->addSubview(bar);
    cancelButton_ = barButton(L("Cancel"), {0, 0, 90, barHeight});
    cancelButton_->addTarget(self, &MailComposeViewController::cancel, ControlEvent::TouchUpInside);
    v->addSubview(cancelButton_);
    sendButton_ = barButton(L("Send"), {width - 90, 0, 90, barHeight});
    sendButton_->setAutoresizingMask(Autoresizing::FlexibleLeftMargin);
    sendButton_->addTarget(self, &MailComposeViewController::send, ControlEvent::TouchUpInside);
    v->addSubview(sendButton_);

    // y is the top of the next row. The row lambda captures it by reference and moves it down by
    // rowHeight, so To sits at 44, Subject at 80, and everything below starts at 116.
    double y = barHeight;
    auto row = [&](const std::string& title) {
        auto label = Label::create({Margin, y, LabelWidth, rowHeight});
        label->setText(title);
        label->setTextColor(Color::white(0.45));
        label->setBackgroundColor(Color::clear());
        v->addSubview(label);
        auto field = TextField::create({Margin + LabelWidth, y + 4, width - 2 * Margin - LabelWidth, rowHeight - 8});
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setAutoresizingMask(Autoresizing::FlexibleWidth);
        v->addSubview(field);
        y += rowHeight;
        return field;
    };
    toField_ = row(L("To:"));
    subjectField_ = row(L("Subject:"));
    // Values set before the view loaded are copied into the new fields here; the body follows
    // below.
    setToRecipients(recipients_);
    subjectField_->setText(subject_);

    // The attachments label, status line, separator and body all start at y, the label with no
    // height; the layoutAttachments call at the end stacks them.
    attachmentsLabel_ = Label::create({Margin, y, width - 2 * Margin, 0});
    attachmentsLabel_->setNumberOfLines(0);
    attachmentsLabel_->setTextColor(Color::white(0.3));
    attachmentsLabel_->setBackgroundColor(Color::clear());
    attachmentsLabel_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    v->addSubview(attachmentsLabel_);
    statusLabel_ = Label::create({Margin, y, width - 2 * Margin, rowHeight});
    statusLabel_->setNumberOfLines(2);
    statusLabel_->setTextColor(Color::rgba(0.75, 0.1, 0.1));
    statusLabel_->setBackgroundColor(Color::clear());
    statusLabel_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    v->addSubview(statusLabel_);
    separator_ = View::create({0, y, width, 1});
    separator_->setBackgroundColor(Color::white(0.75));
    separator_->setAutoresizingMask(Autoresizing::FlexibleWidth);
    v->addSubview(separator_);
    bodyView_ = TextView::create({0, y, width, v->bounds().height() - y});
    bodyView_->setAutoresizingMask(Autoresizing::FlexibleSize);
    bodyView_->setText(body_);
    v->addSubview(bodyView_);
    layoutAttachments();
}

void MailComposeViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    layoutAttachments();
    checkSizeLimit();
}

void MailComposeViewController::checkSizeLimit()
{
    // The limit is asked at most once per controller, and only when there are attachments; without
    // a configured account the flag stays unset, so a later appearance tries again.
    if (sizeLimitAsked_ || attachments_.empty()) return;
    auto account = MailAccount::configured();
    if (!account) return;
    sizeLimitAsked_ = true;
    // This uses the stored subject and body rather than the typed fields, and no recipients, so
    // its size can differ slightly from the mail finally sent.
    MailMessage message{account->from, {}, subject_, body_, attachments_};
    std::weak_ptr<MailComposeViewController> weak =
        std::static_pointer_cast<MailComposeViewController>(sharedController());
    // The message moves into the closure, and the reader points into its attachments, so it must
    // live as long as the closure does.
    globalQueue(QueuePriority::High).async([weak, account = std::move(*account), message = std::move(message)] {
        auto reader = MailMessageReader::open(message, MailMessage::newBoundary(), MailMessage::currentDate());
        if (!reader) return;
        auto limit = SmtpSender::sizeLimit(account);
        // Nothing is shown when the limit cannot be read, when the server states none, or when the
        // mail fits.
        if (!limit || !*limit || (*reader)->size() <= **limit) return;
        const std::string text = SmtpSender::tooLarge((*reader)->size(), **limit).message;
        mainQueue().async([weak, text] {
            // A warning that arrives after Send was tapped is dropped, so it cannot overwrite the
            // sending status.
            if (auto self = weak.lock(); self && !self->sending_) self->showStatus(text);
        });
    });
}

// At most five names are listed, and any others are counted in one extra line. Example: seven
// attachments give five lines plus "+ 2", six lines of 22 points, so the label is 132 high. The
// 36-point status line goes right under it, and the separator and body start below that.
void MailComposeViewController::layoutAttachments()
{
    if (!attachmentsLabel_) return;
    std::string lines;
    const size_t shown = std::min(attachments_.size(), AttachmentLinesShown);
    for (size_t i = 0; i < shown; ++i)
        lines += (i ? "\n" : "") + visibleName(attachments_[i].fileName) + "  (" +
            PreviewController::sizeText(attachments_[i].size()) + ")";
    if (attachments_.size() > shown) lines += "\n+ " + std::to_string(attachments_.size() - shown);
    attachmentsLabel_->setText(lines);
    const double lineCount = double(shown + (attachments_.size() > shown ? 1 : 0));
    Rect frame = attachmentsLabel_->frame();
    frame.size.height = lineCount * AttachmentLineHeight;
    attachmentsLabel_->setFrame(frame);
    Rect status = statusLabel_->frame();
    status.origin.y = frame.maxY();
    statusLabel_->setFrame(status);
    const double top = status.maxY();
    // The separator covers the last point of the status line; the body gets the remaining height,
    // never less than 0.
    separator_->setFrame({0, top - 1, view()->bounds().width(), 1});
    bodyView_->setFrame({0, top, view()->bounds().width(), std::max(0.0, view()->bounds().height() - top)});
}

void MailComposeViewController::showStatus(const std::string& text)
{
    statusLabel_->setText(text);
}

void MailComposeViewController::send(Button&)
{
    if (sending_) return;
    // Recipients are parsed from the field as typed, not from setToRecipients, so edits count; one
    // bad address rejects the whole list.
    auto recipients = MailMessage::parseRecipients(toField_->text());
    if (!recipients) {
        showStatus(L("Check the recipients"));
        return;
    }
    auto account = MailAccount::configured();
    if (!account) {
        showStatus(L("Mail is not set up"));
        return;
    }
    // The message takes the current fields and a copy of the attachment list, so changes made
    // while it is sending do not reach it.
    MailMessage message{account->from, *recipients, subjectField_->text(), bodyView_->text(), attachments_};
    sending_ = true;
    sendButton_->setEnabled(false);
    showStatus(L("Sending…"));
    std::weak_ptr<MailComposeViewController> weak =
        std::static_pointer_cast<MailComposeViewController>(sharedController());
    globalQueue(QueuePriority::High)
        .async([weak, account = std::move(*account), recipients = std::move(*recipients),
                message = std::move(message)] {
            // The attachment files are read in pieces as the server takes them.
            auto reader = MailMessageReader::open(message, MailMessage::newBoundary(), MailMessage::currentDate());
            // A reader that fails to open, for example because an attachment file is gone, is
            // reported the same way as a failed send.
            Result<void> sent = reader ? SmtpSender::send(account, recipients, **reader) : Result<void>(reader.error());
            mainQueue().async([weak, sent] {
                if (auto self = weak.lock()) self->finishSending(sent);
            });
        });
}

void MailComposeViewController::finishSending(const Result<void>& sent)
{
    // On failure the error is logged and shown under the fields and the delegate hears nothing, so
    // the user can retry.
    sending_ = false;
    sendButton_->setEnabled(true);
    if (!sent) {
        Log::line("MailComposeViewController", "Could not send mail: " + sent.error().message);
        showStatus(L("Could not send mail") + ": " + sent.error().message);
        return;
    }
    // On success only the delegate is told; unlike finish, the screen stays up when there is no
    // delegate.
    showStatus("");
    auto self = std::static_pointer_cast<MailComposeViewController>(sharedController());
    if (auto d = mailComposeDelegate())
        d->mailComposeControllerDidFinishWithResult(*this, MailComposeResult::Sent, std::nullopt);
}

void MailComposeViewController::cancel(Button&)
{
    finish(MailComposeResult::Cancelled);
}

void MailComposeViewController::finish(MailComposeResult result)
{
    auto self = std::static_pointer_cast<MailComposeViewController>(sharedController());
    // The owner dismisses the screen; with no owner left it goes by itself rather than stay up for good.
    if (auto d = mailComposeDelegate()) d->mailComposeControllerDidFinishWithResult(*this, result, std::nullopt);
    else dismissViewController(true);
}

} // namespace morvelt
