#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvelt::testing {

// A small SMTP server for tests on a free port of 127.0.0.1: it speaks enough ESMTP for libcurl (EHLO,
// AUTH PLAIN, MAIL, RCPT, DATA, RSET, NOOP, QUIT), keeps every message it accepted, and can refuse at
// RCPT or after DATA. With a size limit it announces the SIZE extension and refuses (552) a MAIL whose
// declared SIZE, or a message whose data, is larger. Listening when the constructor returns; one connection at a time on its own
// thread; stopped and joined by the destructor.
class SmtpSink {
public:
    enum class Mode { Accept, RefuseRecipient, RefuseData };

    explicit SmtpSink(Mode mode = Mode::Accept, uint64_t sizeLimit = 0);
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    int port() const { return port_; }
    std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }

    struct Message {
        std::string from;
        std::vector<std::string> recipients;
        std::string data; // dot-unstuffed, CRLF lines, without the final "." (empty when not kept)
        uint64_t size = 0; // of the data
        uint64_t declaredSize = 0; // the MAIL command's SIZE=, 0 without
        bool authenticated = false;
    };
    std::vector<Message> messages() const;
    // Every line the clients sent, in order (to check what crossed the wire).
    std::vector<std::string> commands() const;
    // While held, a connection waits for its greeting, so a client's send stays in flight until release.
    void hold();
    void release();
    // Keeps only the size of the messages' data, not the data (for sending big messages).
    void setKeepData(bool keep);

private:
    void serve();
    void converse(int fd);

    Mode mode_;
    uint64_t sizeLimit_;
    bool keepData_ = true;
    int listenFd_ = -1;
    int wakeFd_[2] = {-1, -1};
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable gate_;
    bool held_ = false;
    bool stopping_ = false;
    std::vector<Message> messages_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

} // namespace morvelt::testing
